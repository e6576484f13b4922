// TvxNet: URL parts, the port test, XML-safe texts and the status test.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "config/vx_net.h"
#include "platform/text/case_fold.h"

namespace {

// The text after the first "//" (without one, from the second character on).
std::u16string after_scheme(const std::u16string& url) {
  const size_t slashes = url.find(u"//");
  // The size test is for an empty text, where substr(1) would throw std::out_of_range.
  if (slashes == std::u16string::npos) return url.size() > 1 ? url.substr(1) : std::u16string();
  return url.substr(slashes + 2);
}

std::u16string authority(const std::u16string& url) {
  const std::u16string rest = after_scheme(url);
  return rest.substr(0, rest.find(u'/'));
}

}  // namespace

bool TvxNet::IsHTTPSUrl(const std::u16string& AUrl) { return vx::ascii_lower_copy(AUrl).rfind(u"https://", 0) == 0; }

// Returns 0 when there is no usable port: no colon, nothing behind it, a non-digit or a number
// above 65535.
uint16_t TvxNet::GetPortFromUrl(const std::u16string& AUrl) {
  const std::u16string host = authority(AUrl);
  const size_t colon = host.find(u':');
  if (colon == std::u16string::npos || colon + 1 == host.size()) return 0;
  uint32_t port = 0;
  for (size_t i = colon + 1; i < host.size(); ++i) {
    if (host[i] < u'0' || host[i] > u'9') return 0;
    port = port * 10 + (host[i] - u'0');
    // Testing after each digit keeps the sum from wrapping: it cannot pass 655359 before the loop
    // returns.
    if (port > 65535) return 0;
  }
  return static_cast<uint16_t>(port);
}

std::u16string TvxNet::GetServerFromUrl(const std::u16string& AUrl) {
  const std::u16string host = authority(AUrl);
  return host.substr(0, host.find(u':'));
}

std::u16string TvxNet::GetPathFromUrl(const std::u16string& AUrl) {
  const std::u16string rest = after_scheme(AUrl);
  const size_t slash = rest.find(u'/');
  return slash == std::u16string::npos ? u"/" : rest.substr(slash);
}

// Finds out by binding and listening on all IPv4 interfaces; the socket is closed again, so the
// answer holds only for that moment.
bool TvxNet::PortIsFree(int32_t Port) {
  if (Port < 0 || Port > 65535) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(Port));
  const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
  ::close(fd);
  return free;
}

// Works in place. Control characters, tabs included, become blanks; CDATA text gets no entities
// and leaves early.
bool TvxNet::PrepareXMLString(std::u16string& Data, bool IsCData) {
  for (char16_t& c : Data)
    if (c < 32 && c != u'\n' && c != u'\r') c = u' ';
  if (IsCData) return true;
  std::u16string out;
  out.reserve(Data.size());
  // One pass into a second string, so the "&" of an entity just written is not escaped again.
  for (char16_t c : Data) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\'': out += u"&apos;"; break;
      default: out += c;
    }
  }
  Data = std::move(out);
  return true;
}

// Integer division makes this true for 200 to 299.
bool TvxNet::CheckHTTPResponseCode(int32_t Code) { return Code / 100 == 2; }
