// TLS over a connected TcpSocket (OpenSSL): the server's certificate is checked against the
// system's trusted certificates (or the file named by SSL_CERT_FILE) and against the host name.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/platform/socket.h"
#include "host/result.h"

namespace norvale {

class TlsStream {
 public:
  TlsStream(TlsStream&&) noexcept;
  TlsStream& operator=(TlsStream&&) noexcept;
  ~TlsStream();

  // Runs the handshake on `socket` (whose time limits also bound the handshake). Errors are
  // OpenSSL's or the certificate check's own texts.
  static Result<TlsStream> handshake(TcpSocket socket, const std::string& host);

  Result<size_t> send_all(std::string_view bytes);
  // 0 means that the server ended the connection.
  Result<size_t> receive(char* buffer, size_t capacity);

 private:
  struct State;
  explicit TlsStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace norvale
