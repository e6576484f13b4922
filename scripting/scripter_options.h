// The four engine options of a TvxScripter, as the registry holds them under
// HKEY_LOCAL_MACHINE "SOFTWARE\velmo\System\". A caller that makes many
// engines (the daemon's scheme runs) reads them once and again only when
// its configuration is refreshed.
#pragma once

struct TvxScripterOptions {
  bool PreventStackInit = true;
  bool OptionExplicit = false;
  bool AllowDllCalls = true;
  bool ShortBooleanEval = true;

  // The values the registry holds now (a missing or unreadable value keeps
  // its default).
  static TvxScripterOptions Read();
};
