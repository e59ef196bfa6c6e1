// A stand-in for the vendor's e-paper plug-in, for the bridge's tests on a
// machine without the vendor's panel: the classes and entry points the
// bridge resolves, by the same names, recording what they were asked.
//
// Its environment (this is a test library; the bridge itself reads none):
//   ORVELL_STANDIN_LOG      a file that gets one line per call
//                           ("instance", "ghost mode=N", "sync mode=N")
//   ORVELL_STANDIN_GRAB     a file that gets, at every sync, the view as the
//                           panel would show it (rows of RGB565, 2808 bytes)
//   ORVELL_STANDIN_VARIANT  "mode3" (the UI mode reads 3), "no-instance"
//                           (no framebuffer), "plain" (a framebuffer without
//                           the ghost removal), "drift" (the mode moves to 1
//                           after every sync, as the vendor's own code might)
#pragma once

#include <QObject>

class EPFramebuffer : public QObject {
    Q_OBJECT
public:
    static EPFramebuffer* instance();
    Q_INVOKABLE void scheduleGhostRemoval();
    Q_INVOKABLE void clearScreen();

protected:
    EPFramebuffer() = default;
};

class EPFramebufferSwtcon : public EPFramebuffer {
    Q_OBJECT
public:
    EPFramebufferSwtcon() = default;
    // Returns once the update queue is drained.
    void sync();
};

class EPScreenModeMap {
public:
    static int uiScreenMode;
};

class EPScreenModeItem : public QObject {
    Q_OBJECT
public:
    enum Mode { Fast = 1, Animation = 2, Content = 3, UI = 4, Full = 5 };
    Q_ENUM(Mode)
    enum Quality { Draft, Normal };
    Q_ENUM(Quality)
};
