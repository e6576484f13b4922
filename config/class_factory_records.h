// The option records of the class factory (vx_class_factory.h): socket
// bindings, TLS options, HTTP server and client options, syslog and SNMP
// options, each with the factory's initial values. Read directly by the
// network helpers that take the process-wide factory's time-outs. Plain
// values; safe to copy between threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/http/tls_settings.h"

struct TvxSocketBinding {
  std::string IP;
  TIdIPVersion IPVersion = Id_IPv4;
};
using TvxSocketBindings = std::vector<TvxSocketBinding>;

struct TvxSSLOptions {
  bool Active = false;
  std::u16string CertFile;
  std::u16string CipherList;
  std::u16string KeyFile;
  TIdSSLVersion Method = sslvSSLv2;
  TIdSSLVersions SSLVersions;
  TIdSSLMode Mode = sslmUnassigned;
  std::u16string RootCertFile;
  int32_t VerifyDepth = 0;
  std::u16string VerifyDirs;
  TIdSSLVerifyModeSet VerifyMode;
  std::u16string Password;  // the key file's pass phrase, in clear after loading
};

struct TvxHttpServerOptions {
  uint32_t SessionTimeOut = 0;  // ms; kept, no sessions are made
  uint32_t TerminateWaitTime = 5000;  // ms
  int32_t MaximumHeaderLineCount = 1024;
  int32_t MaxConnections = 0;
  int32_t MaxConnectionsPerAddress = 0;  // 0: a quarter of MaxConnections
  uint32_t HeaderTimeOut = 0;  // ms for request line and header; 0: the idle time-out
  uint32_t MaxBodyMemory = 0;  // MiB of request bodies in memory at once; 0: a quarter of the memory
  uint32_t MaxRequestParameters = 10000;  // parameters of one request (query and form body together)
  TvxSocketBindings Bindings;
  TvxSSLOptions SSL;
};

struct TvxHttpClientOptions {
  int32_t MaxAuthRetries = 1;
  int32_t RedirectMaximum = 2;
  bool HandleRedirects = false;
  bool AllowCookies = false;
  int32_t ReadTimeout = 300000;  // ms
  int32_t ConnectTimeout = 5000;  // ms
  // The limits of the calls whose answers are held in memory (the service
  // calls of TvxIndy and TvxNet): the longest such a call takes beyond
  // sending its body, and the longest answer taken; 0: none. A file sent
  // with TvxNet::HTTPPutFile has the read time-out alone.
  int32_t CallTimeout = 600000;  // ms
  int32_t MaxAnswerSize = 256 << 20;  // bytes; the parse limit of a config string
  std::u16string BoundIP;
  int32_t BoundPort = 0;
  int32_t BoundPortMin = 0;
  int32_t BoundPortMax = 0;
  TvxSSLOptions SSL;
};

struct TvxSysLogClientOptions {
  bool Active = false;
  std::u16string Server = u"localhost";
  int32_t Port = 514;
  uint32_t ReceiveTimeOut = 2000;  // ms
  int32_t Facility = 16;           // 0-23 as in RFC 5424; 16 local use 0
  int32_t LogLevel = 2;
};

struct TvxSNMPClientOptions {
  bool Active = false;
  std::u16string Server = u"localhost";
  int32_t Port = 162;
};
