// A scripted SMTP server on 127.0.0.1 for the tests (tests only): one thread
// answers connections one after the other with EHLO (offering STARTTLS with
// a test certificate when told, AUTH LOGIN and PLAIN, PIPELINING), STARTTLS,
// AUTH LOGIN / PLAIN, MAIL, RCPT, DATA, RSET and QUIT, and records the
// dialogue (the client's lines, with "[tls]" once STARTTLS took effect) and
// every message it accepted. Records are read behind a mutex.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx::test {

// One mail transaction as serve() collects it: MAIL FROM starts a new one, RCPT TO adds to it and
// DATA completes it.
struct FakeSmtpMail {
  std::string from;                     // MAIL FROM as sent, "<...>"
  std::vector<std::string> recipients;  // RCPT TO as sent
  std::string data;                     // the message, dots undone, without the final "."
};

struct FakeSmtpOptions {
  bool offer_starttls = false;
  std::string cert_file;  // PEM of the server certificate and key, for STARTTLS
  std::string key_file;
  int data_reply = 250;  // the reply to the end of DATA (554 refuses the message)
  int rcpt_reply = 250;  // the reply to RCPT TO (550 refuses the recipient)

  static FakeSmtpOptions refusing(int reply) {
    FakeSmtpOptions options;
    options.data_reply = reply;
    return options;
  }
  static FakeSmtpOptions with_starttls(const std::string& cert_file, const std::string& key_file) {
    FakeSmtpOptions options;
    options.offer_starttls = true;
    options.cert_file = cert_file;
    options.key_file = key_file;
    return options;
  }
};

// The constructor opens the listening socket and starts the thread, whose run() hands one
// connection at a time to serve(). Only dialogue_ and mails_ change while both threads are at
// work, so they alone need lock_; options_, port_ and tls_ are settled before the thread starts
// and stay as they are until it is joined. A Session belongs to the server thread.
class FakeSmtpServer {
 public:
  explicit FakeSmtpServer(FakeSmtpOptions options = {}) : options_(std::move(options)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listen_fd_, 8);
    // The address was bound with port 0, so the kernel chose a free port; it has to be read back
    // before port() can tell it to a client.
    socklen_t length = sizeof address;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (options_.offer_starttls) {
      tls_ = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate_chain_file(tls_, options_.cert_file.c_str());
      SSL_CTX_use_PrivateKey_file(tls_, options_.key_file.c_str(), SSL_FILETYPE_PEM);
    }
    // Started last, in the constructor body, because run() uses the socket, tls_ and members
    // declared after thread_, which have to exist by then.
    thread_ = std::thread([this] { run(); });
  }
  // Joins before closing the socket and freeing tls_, as the thread uses both until it ends. An
  // idle server notices stop_ within about 50 ms; one waiting in read_line() for a silent client
  // can hold the join for up to 5 s.
  ~FakeSmtpServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_fd_);
    if (tls_ != nullptr) SSL_CTX_free(tls_);
  }
  FakeSmtpServer(const FakeSmtpServer&) = delete;
  FakeSmtpServer& operator=(const FakeSmtpServer&) = delete;

  int port() const { return port_; }
  // Returns a copy, so a test can walk through it while the server thread goes on recording.
  std::vector<std::string> dialogue() {
    std::lock_guard<std::mutex> guard(lock_);
    return dialogue_;
  }
  std::vector<FakeSmtpMail> mails() {
    std::lock_guard<std::mutex> guard(lock_);
    return mails_;
  }
  // True when a line of the dialogue begins with prefix.
  bool saw(const std::string& prefix) {
    // Works on one snapshot and compares case-sensitively with the line as sent, unlike serve(),
    // which matches commands in upper case.
    for (const std::string& line : dialogue())
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  }

 private:
  // State of one connection. While ssl is null the traffic is plain; buffer holds bytes received
  // but not yet taken as lines.
  struct Session {
    int fd = -1;
    SSL* ssl = nullptr;
    std::string buffer;
  };

  void run() {
    while (!stop_) {
      pollfd poll_fd{listen_fd_, POLLIN, 0};
      // The short timeout brings the loop back to stop_ even when no client ever connects.
      if (::poll(&poll_fd, 1, 50) <= 0) continue;
      Session session;
      session.fd = ::accept(listen_fd_, nullptr, nullptr);
      if (session.fd < 0) continue;
      serve(session);
      // SSL_free leaves the descriptor open, because SSL_set_fd does not hand over its ownership;
      // it is closed separately, after the TLS shutdown that still writes to it.
      if (session.ssl != nullptr) {
        SSL_shutdown(session.ssl);
        SSL_free(session.ssl);
      }
      ::close(session.fd);
    }
  }

  bool send(Session& session, const std::string& text) {
    if (session.ssl != nullptr) return SSL_write(session.ssl, text.data(), static_cast<int>(text.size())) > 0;
    // MSG_NOSIGNAL turns a write to a client that has gone into a failed call instead of a SIGPIPE
    // that would end the test process.
    return ::send(session.fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }

  // One line without its CR LF; false when the peer went or 5 s passed.
  bool read_line(Session& session, std::string& line) {
    for (;;) {
      // Looks in the buffer before reading, since a pipelining client can send several commands at
      // once: "MAIL FROM:<a>", "RCPT TO:<b>" and "DATA" arriving in one chunk serve three calls,
      // and polling first would wait for bytes already here.
      const size_t end = session.buffer.find("\r\n");
      if (end != std::string::npos) {
        line = session.buffer.substr(0, end);
        session.buffer.erase(0, end + 2);
        return true;
      }
      char chunk[4096];
      int got = 0;
      // OpenSSL may hold decrypted bytes that poll() on the socket cannot see. Of a 10000-byte
      // record the first read takes 4096, and the other 5904 are found only through SSL_pending.
      if (session.ssl != nullptr && SSL_pending(session.ssl) > 0) {
        got = SSL_read(session.ssl, chunk, sizeof chunk);
      } else {
        pollfd poll_fd{session.fd, POLLIN, 0};
        // The 5 s apply to each wait for more bytes, not to the whole line.
        if (::poll(&poll_fd, 1, 5000) <= 0) return false;
        got = session.ssl != nullptr ? SSL_read(session.ssl, chunk, sizeof chunk)
                                     : static_cast<int>(::recv(session.fd, chunk, sizeof chunk, 0));
      }
      if (got <= 0) return false;
      session.buffer.append(chunk, static_cast<size_t>(got));
    }
  }

  void record(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock_);
    dialogue_.push_back(line);
  }

  static std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }

  // Handles one connection until QUIT, a failed handshake, a lost or silent client, or stop_. The
  // caller releases the session, so returning early is fine at every point.
  void serve(Session& session) {
    if (!send(session, "220 fake.test ESMTP\r\n")) return;
    FakeSmtpMail mail;
    std::string line;
    while (!stop_ && read_line(session, line)) {
      record(line);
      // Commands match in any case, while addresses are cut from the unchanged line.
      const std::string command = upper(line);
      if (command.rfind("EHLO", 0) == 0 || command.rfind("HELO", 0) == 0) {
        std::string reply = "250-fake.test\r\n";
        // STARTTLS is no longer offered once the session is encrypted. In a multi-line reply
        // "250-" announces a further line and "250 " marks the last.
        if (options_.offer_starttls && session.ssl == nullptr) reply += "250-STARTTLS\r\n";
        reply += "250-AUTH LOGIN PLAIN\r\n250 PIPELINING\r\n";
        send(session, reply);
      } else if (command == "STARTTLS" && tls_ != nullptr && session.ssl == nullptr) {
        // Has to go out before session.ssl is set, because send() switches to TLS as soon as that
        // pointer is not null.
        send(session, "220 go ahead\r\n");
        session.ssl = SSL_new(tls_);
        SSL_set_fd(session.ssl, session.fd);
        if (SSL_accept(session.ssl) != 1) return;
        // Plain-text bytes left from before the handshake must not be read as commands of the
        // encrypted session.
        session.buffer.clear();
        record("[tls]");
      } else if (command == "AUTH LOGIN") {
        send(session, "334 VXNlcm5hbWU6\r\n");
        // The two answers are recorded as they came and accepted whatever they hold.
        if (!read_line(session, line)) return;
        record(line);
        send(session, "334 UGFzc3dvcmQ6\r\n");
        if (!read_line(session, line)) return;
        record(line);
        send(session, "235 accepted\r\n");
      } else if (command.rfind("AUTH PLAIN", 0) == 0) {
        // The client may put its response on the AUTH line, which is already recorded, or wait for
        // the 334 prompt and send it as a line of its own.
        if (command == "AUTH PLAIN") {
          send(session, "334 \r\n");
          if (!read_line(session, line)) return;
          record(line);
        }
        send(session, "235 accepted\r\n");
      } else if (command.rfind("MAIL FROM:", 0) == 0) {
        // Starting afresh drops the recipients of an earlier transaction on the same connection.
        mail = FakeSmtpMail{};
        mail.from = line.substr(10);
        const size_t blank = mail.from.find(' ');
        if (blank != std::string::npos) mail.from.erase(blank);
        send(session, "250 ok\r\n");
      } else if (command.rfind("RCPT TO:", 0) == 0) {
        mail.recipients.push_back(line.substr(8));
        send(session,
             options_.rcpt_reply == 250 ? "250 ok\r\n" : std::to_string(options_.rcpt_reply) + " no such user\r\n");
      } else if (command == "DATA") {
        send(session, "354 go ahead\r\n");
        std::string data;
        while (read_line(session, line) && line != ".") {
          // Undoes the sender's dot doubling, "..a" becoming ".a"; a line of a single dot never
          // gets here, as it ends the loop. Message lines do not go into the dialogue.
          if (line.rfind("..", 0) == 0) line.erase(0, 1);
          data += line + "\r\n";
        }
        mail.data = data;
        // Stored before the reply goes out, so a client that has seen "250 queued" finds its
        // message in mails(). A refused message is not stored.
        if (options_.data_reply == 250) {
          std::lock_guard<std::mutex> guard(lock_);
          mails_.push_back(mail);
        }
        send(session,
             options_.data_reply == 250 ? "250 queued\r\n" : std::to_string(options_.data_reply) + " refused\r\n");
      } else if (command == "RSET" || command == "NOOP") {
        send(session, "250 ok\r\n");
      } else if (command == "QUIT") {
        send(session, "221 bye\r\n");
        return;
      } else {
        send(session, "502 unknown command\r\n");
      }
    }
  }

  FakeSmtpOptions options_;
  int listen_fd_ = -1;
  int port_ = 0;
  // Null unless STARTTLS is offered; serve() also takes null as the sign to reject the command.
  SSL_CTX* tls_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> dialogue_;
  std::vector<FakeSmtpMail> mails_;
};

}  // namespace vx::test
