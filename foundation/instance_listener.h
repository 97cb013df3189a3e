// The receiving end of the single-instance hand-over: publishes the running
// main window under its instance property and hands each copy-data record a
// second start of the program sends to a handler, on the window's thread.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>

#include "platform/win/instance_socket.h"

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

class InstanceListener {
 public:
  using Handler = std::function<void(const win::CopyDataRecord& record)>;

  InstanceListener();
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  // Publishes under `property_name` (kInstancePropertyName for the main
  // window). Records from processes of this user go to `handler`, run from
  // `context` (null: the caller's thread-default main context); the sender
  // hears back only after the handler has returned, as with a sent window
  // message. Connections of other users are closed unread; a connection that
  // sends nothing valid within 5000 ms is dropped, and none of them holds up
  // the others. At most a few connections are served at once; the others
  // wait to be taken. False when another live instance holds the name or the
  // socket cannot be made. Publish, Unpublish and destruction belong on the
  // context's thread; the handler may destroy the listener.
  bool Publish(const std::string& property_name, Handler handler, GMainContext* context = nullptr);

  // Stops listening and removes the published name. Senders still waiting
  // get no answer.
  void Unpublish();

  bool published() const { return server_.listening(); }
  // The connections being served now.
  size_t peer_count() const { return peers_.size(); }

 private:
  struct Peer;
  struct Callbacks;

  void AcceptPeers();
  // Watches the socket for connections, unless it already does or rests
  // after a failed accept.
  void StartAccepting();
  void StopAccepting();
  // False once the peer is done with (answered or dropped).
  bool ServePeer(Peer* peer);
  std::unique_ptr<Peer> TakePeer(Peer* peer);

  win::InstanceSocketServer server_;
  Handler handler_;
  GMainContext* context_ = nullptr;
  GSource* listen_source_ = nullptr;
  GSource* retry_source_ = nullptr;
  std::list<std::unique_ptr<Peer>> peers_;
};
