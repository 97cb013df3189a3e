#include "foundation/instance_listener.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {
// A sender writes its whole record right after connecting; one that has not
// within the hand-over time-out has nobody waiting for the answer anyway.
constexpr guint kStalledPeerMs = 5000;
constexpr size_t kLargestRequest = win::kCopyDataHeaderBytes + win::kCopyDataMaxBytes;
// A hand-over is one short exchange: a few peers at once are plenty, and a
// flood of connections must not take every descriptor of the client.
constexpr size_t kMostPeers = 16;
// How long accepting rests when a waiting connection could not be taken
// (no descriptor left): the socket stays readable meanwhile.
constexpr guint kAcceptRetryMs = 1000;
}  // namespace

struct InstanceListener::Peer {
  InstanceListener* owner = nullptr;
  int fd = -1;
  std::string received;
  GSource* readable = nullptr;
  GSource* stalled = nullptr;

  ~Peer() {
    for (GSource* source : {readable, stalled}) {
      if (!source) continue;
      g_source_destroy(source);
      g_source_unref(source);
    }
    if (fd >= 0) close(fd);
  }
};

struct InstanceListener::Callbacks {
  static gboolean OnListenerReady(gint /*fd*/, GIOCondition /*condition*/, gpointer self) {
    static_cast<InstanceListener*>(self)->AcceptPeers();
    return G_SOURCE_CONTINUE;
  }
  static gboolean OnPeerReady(gint /*fd*/, GIOCondition /*condition*/, gpointer data) {
    Peer* peer = static_cast<Peer*>(data);
    // Nothing of the listener may be touched after ServePeer: its handler
    // may have destroyed it.
    return peer->owner->ServePeer(peer) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }
  static gboolean OnAcceptRetry(gpointer self) {
    InstanceListener* listener = static_cast<InstanceListener*>(self);
    g_source_unref(listener->retry_source_);
    listener->retry_source_ = nullptr;
    listener->StartAccepting();
    return G_SOURCE_REMOVE;
  }
  static gboolean OnPeerStalled(gpointer data) {
    Peer* peer = static_cast<Peer*>(data);
    peer->owner->TakePeer(peer);
    return G_SOURCE_REMOVE;
  }
};

InstanceListener::InstanceListener() = default;

InstanceListener::~InstanceListener() { Unpublish(); }

bool InstanceListener::Publish(const std::string& property_name, Handler handler,
                               GMainContext* context) {
  Unpublish();
  if (!server_.Listen(win::InstanceSocketPath(property_name))) return false;
  handler_ = std::move(handler);
  context_ = context ? g_main_context_ref(context) : g_main_context_ref_thread_default();
  StartAccepting();
  return true;
}

void InstanceListener::StartAccepting() {
  if (listen_source_ || retry_source_ || !server_.listening()) return;
  listen_source_ = g_unix_fd_source_new(server_.fd(), G_IO_IN);
  g_source_set_callback(listen_source_, G_SOURCE_FUNC(Callbacks::OnListenerReady), this, nullptr);
  g_source_attach(listen_source_, context_);
}

void InstanceListener::StopAccepting() {
  for (GSource** source : {&listen_source_, &retry_source_}) {
    if (!*source) continue;
    g_source_destroy(*source);
    g_source_unref(*source);
    *source = nullptr;
  }
}

void InstanceListener::Unpublish() {
  StopAccepting();
  peers_.clear();
  server_.Close();
  if (context_) g_main_context_unref(context_);
  context_ = nullptr;
  handler_ = nullptr;
}

void InstanceListener::AcceptPeers() {
  while (peers_.size() < kMostPeers) {
    int fd = server_.AcceptPeer(geteuid());
    if (fd == win::InstanceSocketServer::kAcceptFailed) {
      // The connection still waits and the socket stays readable: listening
      // on at once would spin. Try again after a rest.
      StopAccepting();
      retry_source_ = g_timeout_source_new(kAcceptRetryMs);
      g_source_set_callback(retry_source_, Callbacks::OnAcceptRetry, this, nullptr);
      g_source_attach(retry_source_, context_);
      return;
    }
    if (fd < 0) return;
    auto peer = std::make_unique<Peer>();
    peer->owner = this;
    peer->fd = fd;
    peer->readable =
        g_unix_fd_source_new(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    g_source_set_callback(peer->readable, G_SOURCE_FUNC(Callbacks::OnPeerReady), peer.get(),
                          nullptr);
    g_source_attach(peer->readable, context_);
    peer->stalled = g_timeout_source_new(kStalledPeerMs);
    g_source_set_callback(peer->stalled, Callbacks::OnPeerStalled, peer.get(), nullptr);
    g_source_attach(peer->stalled, context_);
    peers_.push_back(std::move(peer));
  }
  // The rest wait in the socket's backlog until a peer is done with.
  StopAccepting();
}

std::unique_ptr<InstanceListener::Peer> InstanceListener::TakePeer(Peer* peer) {
  for (auto it = peers_.begin(); it != peers_.end(); ++it) {
    if (it->get() != peer) continue;
    std::unique_ptr<Peer> taken = std::move(*it);
    peers_.erase(it);
    StartAccepting();
    return taken;
  }
  return nullptr;
}

bool InstanceListener::ServePeer(Peer* peer) {
  bool ended = false;
  char buffer[1024];
  while (!ended && peer->received.size() <= kLargestRequest) {
    ssize_t n = recv(peer->fd, buffer, sizeof(buffer), 0);
    if (n > 0) {
      peer->received.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      ended = true;
    }
  }
  win::CopyDataRecord record;
  win::CopyDataParse parse = win::ParseCopyDataRequest(peer->received, &record);
  if (parse == win::CopyDataParse::kIncomplete && !ended) return true;

  std::unique_ptr<Peer> taken = TakePeer(peer);
  if (parse != win::CopyDataParse::kComplete) return false;  // dropped unanswered
  // Everything of ours is let go before the handler runs, and only locals
  // are used after it: the handler may well destroy this listener.
  int fd = taken->fd;
  taken->fd = -1;
  taken.reset();
  Handler handler = handler_;
  if (handler) handler(record);
  win::SendCopyDataAck(fd);
  close(fd);
  return false;
}
