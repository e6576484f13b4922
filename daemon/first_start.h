// The first start of the daemon: on an install root without a configuration
// folder ("cfg/") it makes the embedded default installation, so that the
// program runs out of the box on one host with SQLite and serves HTTP on
// loopback only. DaemonMain calls it before anything reads the
// installation; the tests call it on temp folders. Safe between processes
// and threads: an exclusive lock file in the install root orders them.
#pragma once

#include <string>

// The link file's connection string of the embedded default: a SQLite
// database below the install root.
inline constexpr char16_t kEmbeddedConnectionString[] = u"Provider=SQLite;Data Source=data/vxkesp.db";

// Makes the embedded default installation in Root (the install root, a
// folder path with or without its final "/") when Root has no "cfg/":
// - the folders cfg/ and data/ (mode 0700), data/blobs/, sys/temp/, sys/pub/,
//   log/ and backup/;
// - cfg/vxkeyring.json, the default key ring (mode 0600);
// - data/vxkesp.db (mode 0600) with the system tables (those vxdbinit makes)
//   and the value "Binding1" = "127.0.0.1" of "/velmo/Software/Basics/HTTP";
// - cfg/vxsyscfg.udl naming that database (kEmbeddedConnectionString).
// cfg/ is filled under a temporary name and renamed last, under the lock
// file ".vxfirststart.lock" of Root, so a concurrent start waits and then
// finds the installation made, and a start killed half-way leaves no cfg/
// (the next start makes it again, keeping a database that was complete).
// The process then reads its key ring afresh (a failure to find one before
// is forgotten). Returns true when it made the installation, false when
// Root has "cfg/" already (a root with cfg/ but no link file is no first
// start). Raises Exception "embedded installation not created in " + Root
// + " (" + reason + ")" on failure.
bool CreateEmbeddedInstallation(const std::u16string& Root);
