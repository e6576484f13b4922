// The HTTP messages between the instances of a cluster: the URL of a
// secondary's interface for the trigger, and the GET requests a secondary
// sends to the primary ("vxregister", "vxgetjobid", "vxfinishjobid"), with
// the mega URL encoding and the client of the process-wide class factory.
// Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TDaemonContext;

// Scheme ("https://" with Https, else "http://"), the address (an IPv6
// address in brackets) and ":" + Port.
std::u16string InstanceRootUrl(bool Https, const std::string& Address, int32_t Port);

// True when this instance's own HTTP server runs with TLS.
bool OwnServerUsesTls(TDaemonContext& Context);

// "instanceid=", "instancetoken=" and "instanceport=" of this instance,
// followed by ExtraParameters and, when the primary's token in the service
// registry is not empty (read for each message), "authcode=" + that token.
std::vector<std::u16string> PrimaryMessageParameters(TDaemonContext& Context,
                                                     const std::vector<std::u16string>& ExtraParameters);

// GETs Command at PrimaryUrl with PrimaryMessageParameters; the body.
// Raises for a transport error and for a status that does not begin with
// 2 (ResponseCode is set first).
std::string SendToPrimaryInstance(TDaemonContext& Context, const std::u16string& Command,
                                  const std::vector<std::u16string>& ExtraParameters, int32_t& ResponseCode);
