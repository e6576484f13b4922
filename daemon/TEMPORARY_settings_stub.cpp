// TEMPORARY STUB until the settings loaders and the connections are built
// on their own branch: the merge of that work deletes this file. It only
// lets the daemon start and stop: default settings, no database
// connections of its own, a queue count of 0.
#include "daemon/daemon_connections.h"
#include "daemon/daemon_context.h"
#include "daemon/daemon_settings_loader.h"

void LoadBaseConfiguration(TDaemonContext& Context) {
  auto settings = std::make_shared<TDaemonSettings>(*Context.Settings.Get());
  settings->TrustedAddresses = Context.LocalAddresses;
  Context.Settings.Publish(std::move(settings));
  Context.Registered = Context.IsPrimary();
}

void LoadHotFolders(TDaemonContext&) {}
void LoadInstanceTasks(TDaemonContext&) {}

TDaemonConnections::TDaemonConnections() = default;
void TDaemonConnections::Open(TvxConsoleTools& ConsoleTools, int32_t) { console_tools_ = &ConsoleTools; }
void TDaemonConnections::Close() {}

vx::ResultSet TDaemonDataSet::Open(const std::string&, const TDataSetParams&) {
  vx::ResultSet rows(std::vector<std::string>{"DOCCOUNT"});
  rows.append(Variant(int64_t{0}));
  return rows;
}
