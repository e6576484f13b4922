// The steps of the daemon's start-up that compute or log something of
// their own, apart from DaemonMain so tests run them on a context with a
// fixed clock and injected lookups: the port parameter, the context's
// start parameters, paths and first values, the banner, the local
// addresses, the processor count and the queue count line.
// Run by the main thread during start-up.
#pragma once

#include <cstdint>
#include <string>

class TDaemonContext;

// A port text: decimal digits only, 1 to 65535. False for anything else.
bool ParseDaemonPort(const std::u16string& Text, int32_t& Port);

// After the console tools exist: takes the values the options record holds
// into the console tools (InstanceId, InstanceToken, AsService, MutexName
// and LogFile derived from the id) and the context's InstanceId.
void ApplyStartParameters(TDaemonContext& Context);

// The port of the options record, else the parameter "--port=" (default
// 4420); false with `Error` for a text that is no port.
bool ReadHttpPort(TDaemonContext& Context, std::string& Error);

// The banner: welcome, version, instance id, the instance token masked
// (its first four characters and "...").
void LogBanner(TDaemonContext& Context);

// PubRootPath, TempPath (created, mode 0700), EngineFolder, StartDate, the
// counters, flags and tables, ProxyMode; then UnfinishedDocId from the
// registry.
void InitializeContextValues(TDaemonContext& Context);

// With the instance lock held and before any thread runs: deletes from
// TempPath what earlier runs of the instance left of documents in process
// (see working_file_notes.h) and logs their number once, when there were
// any; from then on TempFolderUse holds the process's use of the folder.
// Live files of another process sharing the folder and uploaded blob files
// waiting for their document stay.
void DeleteEarlierRunsWorkingFiles(TDaemonContext& Context);

// Tries the context's address lookup until it finds addresses (every 5 s
// for up to 301 s through the clock seam), logs them or the warning and
// fills LocalAddresses, "127.0.0.1" last.
void CollectLocalAddresses(TDaemonContext& Context);

// "running on " + n + " cpu core" + "s" unless n is 1.
void LogProcessorCount(TDaemonContext& Context);

// n + " queue record" + "s" unless n is 1 + " found".
std::u16string QueueRecordCountLine(int64_t Count);
