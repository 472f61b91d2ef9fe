#pragma once

namespace UFC {

class PClientSocket;

// Events of a client socket, called on the thread that meets them: OnConnect
// on the connecting thread, the others mostly on the receive thread.
class SocketClientListener {
 public:
  virtual ~SocketClientListener() = default;
  virtual void OnConnect(PClientSocket* socket) = 0;
  // Runs while the socket is still open, so a last frame can be sent.
  virtual void OnDisconnect(PClientSocket* socket) = 0;
  // Data (or the end of the connection) can be read; 0 drops the connection.
  virtual int OnReceive(PClientSocket* socket) = 0;
  virtual void OnIdle(PClientSocket* socket) = 0;
};

}  // namespace UFC
