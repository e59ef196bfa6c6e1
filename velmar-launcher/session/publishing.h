// The session's side of publishing: each module writes its view record in
// the session's Views, and these put a record into the window (one batch
// each) after the module changed it.
#pragma once

namespace velmar_launcher::slate_session {

struct Session;

// Every module's record, as start-up leaves them.
void publish_all(Session& session);

// When a save or reload of Home's preferences marked them changed: the
// library's view, Home's cards and the clock pages from them, published.
void preferences_changed(Session& session);

}  // namespace velmar_launcher::slate_session
