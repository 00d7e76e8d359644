/*
 * Wraps a connected TcpSocket in an OpenSSL client session. handshake() builds a per-connection
 * SSL_CTX and SSL, sets up the certificate and host checks, and connects; only on success does it
 * hand the State to a TlsStream. send_all() and receive() then drive SSL_write and SSL_read on
 * that State, and the destructor sends a close_notify. Each call that may write to the socket runs
 * under a NoSigpipe guard, and each failure becomes text through tls_error_text.
 */
#include "host/platform/socket_tls.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>

namespace norvale {
namespace {

// The most recent OpenSSL error as text, or the system's when OpenSSL has none.
std::string tls_error_text(int saved_errno) {
  // Takes the newest queued error and then empties the queue, so this call's errors do not show up
  // in a later call's text.
  const unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code != 0) {
    const char* reason = ERR_reason_error_string(code);
    if (reason != nullptr) return reason;
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    return buffer;
  }
  // When a socket's time limit runs out, a blocking read or write reports EAGAIN or EWOULDBLOCK,
  // so these are reported as a time-out.
  if (saved_errno == EAGAIN || saved_errno == EWOULDBLOCK) saved_errno = ETIMEDOUT;
  if (saved_errno != 0) return std::strerror(saved_errno);
  return "connection closed by the server";
}

// OpenSSL writes to the socket with write(): a server that has gone away would raise SIGPIPE
// and end the process. Blocks it in this thread for the guard's life and swallows one that
// arrived meanwhile.
class NoSigpipe {
 public:
  NoSigpipe() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    // A SIGPIPE that was already pending before the guard is left alone: the destructor only
    // drains when none was.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &old_mask_);
  }
  NoSigpipe(const NoSigpipe&) = delete;
  NoSigpipe& operator=(const NoSigpipe&) = delete;
  ~NoSigpipe() {
    if (!was_pending_) {
      sigset_t pipe_only;
      sigemptyset(&pipe_only);
      sigaddset(&pipe_only, SIGPIPE);
      const timespec no_wait{0, 0};
      // The zero timeout takes each pending SIGPIPE without waiting, so restoring the mask below
      // delivers none.
      while (sigtimedwait(&pipe_only, nullptr, &no_wait) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }

 private:
  bool was_pending_ = false;
  sigset_t old_mask_;
};

bool is_ip_literal(const std::string& host) {
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

// The destructor body frees ssl before ctx, and the socket member is destroyed only after that
// body, so the descriptor outlives the SSL object that uses it.
struct TlsStream::State {
  TcpSocket socket;
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  ~State() {
    if (ssl != nullptr) SSL_free(ssl);
    if (ctx != nullptr) SSL_CTX_free(ctx);
  }
};

TlsStream::TlsStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
TlsStream::TlsStream(TlsStream&&) noexcept = default;
TlsStream& TlsStream::operator=(TlsStream&&) noexcept = default;

// A moved-from stream has no state, hence the check; the close_notify result is ignored.
TlsStream::~TlsStream() {
  if (state_ && state_->ssl != nullptr) {
    NoSigpipe guard;
    SSL_shutdown(state_->ssl);
  }
}

Result<TlsStream> TlsStream::handshake(TcpSocket socket, const std::string& host) {
  using R = Result<TlsStream>;
  // Empties the queue first so a failure below reports this handshake's error, not one left by
  // earlier work in the thread.
  ERR_clear_error();
  auto state = std::make_unique<State>();
  state->socket = std::move(socket);
  state->ctx = SSL_CTX_new(TLS_client_method());
  if (state->ctx == nullptr) return R::failure(tls_error_text(0));
  SSL_CTX_set_min_proto_version(state->ctx, TLS1_2_VERSION);
  SSL_CTX_set_verify(state->ctx, SSL_VERIFY_PEER, nullptr);
  // Servers that answer with "Connection: close" often end without a close_notify; the body's
  // length and the digests of the assets catch a cut answer.
  SSL_CTX_set_options(state->ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
  // Without the default trust store, SSL_VERIFY_PEER would reject every server certificate.
  if (SSL_CTX_set_default_verify_paths(state->ctx) != 1) return R::failure(tls_error_text(0));

  state->ssl = SSL_new(state->ctx);
  if (state->ssl == nullptr) return R::failure(tls_error_text(0));
  X509_VERIFY_PARAM* param = SSL_get0_param(state->ssl);
  // An IPv4 or IPv6 literal is matched against the certificate's IP addresses and sent without
  // SNI, which carries only host names; a name gets SNI and a host-name check.
  if (is_ip_literal(host)) {
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
      return R::failure(tls_error_text(0));
    }
  } else {
    SSL_set_tlsext_host_name(state->ssl, host.c_str());
    // A wildcard must cover a whole label: *.b.c can match a.b.c, but a*.b.c never matches.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(state->ssl, host.c_str()) != 1) return R::failure(tls_error_text(0));
  }
  if (SSL_set_fd(state->ssl, state->socket.native_handle()) != 1) {
    return R::failure(tls_error_text(0));
  }

  NoSigpipe guard;
  // Cleared so that errno after a failed SSL_connect belongs to this handshake.
  errno = 0;
  if (SSL_connect(state->ssl) != 1) {
    const int saved = errno;
    // A certificate failure is reported with the verifier's text; the result stays X509_V_OK when
    // the handshake failed before a certificate was checked, and then the queue or errno explains
    // it.
    const long verify = SSL_get_verify_result(state->ssl);
    if (verify != X509_V_OK) {
      ERR_clear_error();
      return R::failure(X509_verify_cert_error_string(verify));
    }
    return R::failure(tls_error_text(saved));
  }
  return R::success(TlsStream(std::move(state)));
}

Result<size_t> TlsStream::send_all(std::string_view bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // SSL_write takes an int, so 3,000,000,000 bytes go out as a first chunk of 2,147,483,647 and
    // then the rest; an empty view returns success(0) without a call.
    const int chunk = static_cast<int>(std::min<size_t>(bytes.size() - sent, INT_MAX));
    NoSigpipe guard;
    errno = 0;
    const int n = SSL_write(state_->ssl, bytes.data() + sent, chunk);
    if (n <= 0) return Result<size_t>::failure(tls_error_text(errno));
    sent += static_cast<size_t>(n);
  }
  return Result<size_t>::success(sent);
}

Result<size_t> TlsStream::receive(char* buffer, size_t capacity) {
  const int wanted = static_cast<int>(std::min<size_t>(capacity, INT_MAX));
  NoSigpipe guard;
  errno = 0;
  const int n = SSL_read(state_->ssl, buffer, wanted);
  if (n > 0) return Result<size_t>::success(static_cast<size_t>(n));
  const int saved = errno;
  // A close_notify, and with SSL_OP_IGNORE_UNEXPECTED_EOF also a bare end of stream, both come
  // back as 0.
  if (SSL_get_error(state_->ssl, n) == SSL_ERROR_ZERO_RETURN) {
    return Result<size_t>::success(0);
  }
  return Result<size_t>::failure(tls_error_text(saved));
}

}  // namespace norvale
