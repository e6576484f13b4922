// The three loaders of the daemon's settings from the configuration store
// (node "/velmo/Software/velmo kesp daemon/" with "Basics", "Hot folders"
// and "Tasks"). Start-up and the refresh of the tasks thread call all three,
// in this order. They create missing values with their defaults, raise when
// the store raises (values read before the failure stay in force) and write
// the context: the settings snapshot, the Registered flag, the console
// tools' log settings, the row limits of the job data sets, the hot-folder
// and the instance-task tables. One loader at a time (start-up, then the
// tasks thread); readers on other threads are safe.
#pragma once

class TDaemonContext;

// The Basics values, the two Common values, the service URLs, the derived
// values and TrustedAddresses; creates the folder BlobPath. Warns "uploads
// are open to every address" while AcceptExternalRequests is on and
// UseTrustedIpList off.
void LoadBaseConfiguration(TDaemonContext& Context);
// The hot folders of the legacy form (properties of "Hot folders") followed
// by those of the child nodes at any depth below it; a warning for each
// active one whose folder does not exist.
void LoadHotFolders(TDaemonContext& Context);
// The instance task filters of the nodes at any depth below "Tasks".
void LoadInstanceTasks(TDaemonContext& Context);
