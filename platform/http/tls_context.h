// Applies TlsSettings to an OpenSSL context: the HTTP server configures its
// context with it once, the HTTP client from libcurl's context call-back of
// each call. Stateless; safe on any thread for distinct contexts.
#pragma once

#include "platform/http/tls_settings.h"
#include "platform/rtl/status.h"

struct ssl_ctx_st;

namespace vx {

enum class TlsRole { server, client };

// The floor TLS 1.2; the certificate with its key (pass phrase from the
// settings); the cipher list when not empty; the root certificate file and
// verify folders added to the trusted store. A server also gets the verify
// flags and depth of the settings and asks for client certificates issued by
// the root file's subjects; a client leaves peer checking to its caller and
// takes the depth only when the verify flags ask for a peer check. A failure
// names the step and OpenSSL's reason.
Status configure_tls_context(ssl_ctx_st* context, const TlsSettings& settings, TlsRole role);

}  // namespace vx
