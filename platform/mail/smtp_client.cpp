/*
 * Sends one mail through a libcurl easy handle made for that call. send_smtp turns the settings
 * and envelope into a URL, a bracketed sender and a recipient list, then curl_easy_perform runs
 * the whole dialogue and calls on_read for the message bytes. The outcome comes back as a result
 * with an error text, not as an exception for a failed transfer. The only state shared between
 * calls is the trust setting, read once per send.
 */
#include "platform/mail/smtp_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace vx {
namespace {

struct Reader {
  const std::string* message = nullptr;
  size_t position = 0;
};

// Copies the next piece of the message and moves the position on; returning 0 tells curl that the
// upload is complete. With a 65536-byte buffer a message of 100000 bytes goes out as 65536, 34464
// and then 0.
size_t on_read(char* buffer, size_t size, size_t count, void* user) {
  auto* reader = static_cast<Reader*>(user);
  const size_t left = reader->message->size() - reader->position;
  const size_t take = std::min(left, size * count);
  std::memcpy(buffer, reader->message->data() + reader->position, take);
  reader->position += take;
  return take;
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::string smtp_url(const SmtpSettings& settings) {
  const bool v6 = settings.host.find(':') != std::string::npos;
  return "smtp://" + (v6 ? "[" + settings.host + "]" : settings.host) + ":" + std::to_string(settings.port);
}

}  // namespace

ProcessSetting<SmtpTrust>& smtp_trust_setting() {
  static ProcessSetting<SmtpTrust> setting;
  return setting;
}

SmtpSendResult send_smtp(const SmtpSettings& settings, const SmtpEnvelope& envelope, const std::string& message) {
  SmtpSendResult result;
  if (envelope.recipients.empty()) {
    result.error = "no recipients";
    return result;
  }
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    result.error = "smtp transfer could not be created";
    return result;
  }
  CURL* handle = curl.get();
  char error_buffer[CURL_ERROR_SIZE] = {};
  const std::string url = smtp_url(settings);
  // An empty sender becomes "<>", the null sender of SMTP.
  const std::string from = "<" + envelope.from + ">";
  std::unique_ptr<curl_slist, ListDeleter> recipients;
  for (const std::string& recipient : envelope.recipients) {
    // The text is copied, so the temporary may go. On failure the old list is untouched and still
    // owned by recipients.
    curl_slist* grown = curl_slist_append(recipients.get(), ("<" + recipient + ">").c_str());
    if (grown == nullptr) {
      result.error = "out of memory";
      return result;
    }
    // From the second recipient on, append returns the same head pointer. Without the release,
    // reset() would free the very list it has just stored.
    recipients.release();
    recipients.reset(grown);
  }
  Reader reader{&message, 0};
  const SmtpTrust trust = smtp_trust_setting().get();

  // Curl keeps plain pointers to the error buffer, the recipient list and the reader, so these
  // have to stay alive during the transfer; string options such as the URL are copied.
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // Keeps curl from using signals for timeouts, which would not suit a process with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout_ms));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout_ms));
  curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(handle, CURLOPT_READFUNCTION, on_read);
  curl_easy_setopt(handle, CURLOPT_READDATA, &reader);
  curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
  switch (settings.tls) {
    case SmtpTls::none:
      curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
      break;
    case SmtpTls::starttls_if_offered:
      curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
      break;
    case SmtpTls::starttls_required:
      // Without STARTTLS the transfer fails before any login, so the password does not travel in
      // plain text.
      curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
      break;
  }
  curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!trust.root_cert_file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, trust.root_cert_file.c_str());
  if (settings.authenticate) {
    curl_easy_setopt(handle, CURLOPT_USERNAME, settings.user.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, settings.password.c_str());
    if (settings.sasl_login) curl_easy_setopt(handle, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
  }

  const CURLcode code = curl_easy_perform(handle);
  if (code == CURLE_OK) {
    result.ok = true;
    return result;
  }
  // Curl does not fill the buffer for every error, hence the general text as a fallback.
  result.error = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
  long reply = 0;
  // Adds the server's code only when there was a reply and the text lacks it: "RCPT failed: 550"
  // stays as it is, while a text without 554 gains " (reply 554)".
  if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply) == CURLE_OK && reply != 0 &&
      result.error.find(std::to_string(reply)) == std::string::npos)
    result.error += " (reply " + std::to_string(reply) + ")";
  return result;
}

}  // namespace vx
