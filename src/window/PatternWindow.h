#pragma once
// A working window opened by one of the main window's six buttons. While it
// is open it is the only user of the ECU link: it holds the link's lease from
// its load to its closing lines, and the main window's idle check, buttons
// and ECU menu entries stay off until it has gone.
//
// The window's work with the ECU is one procedure (a coroutine) that the
// window owns: its load steps, then the steps its handlers post, one at a
// time, then its closing lines. Closing the window only asks: the procedure
// ends at its next step, sends its closing lines once, gives the link back,
// and only then does the window go away. So no handler ever runs inside
// another one's wait, and nothing is deleted under a suspended procedure.

#include <QCoro/QCoroTask>
#include <QMargins>
#include <QScrollArea>
#include <QWidget>
#include <deque>
#include <functional>

class EcuLink;

class PatternWindow : public QWidget
{
    Q_OBJECT
public:
    // How the window comes by the link: its own lease, or the lease of the
    // window that opened it (which waits meanwhile). Either way, what the
    // window still owes the ECU after its closing lines is given up when it
    // ends, and the link says so.
    enum class LeaseMode { Own, Owners };
    // link: the ECU link the window talks to, or nullptr for a window that
    // never does.
    explicit PatternWindow(EcuLink *link, QWidget *parent = nullptr,
                           LeaseMode mode = LeaseMode::Own);
    ~PatternWindow() override;

    // Starts the procedure; the opener calls it once, after showing the window.
    void start();

    // Takes the window's place at its first show (placeAtTopLeft), with the
    // content it has by then.
    void setVisible(bool visible) override;

    bool closeRequested() const { return closeRequested_; }
    // The load steps are done.
    bool isLoaded() const { return loaded_; }
    // True once the window has really closed (it is deleted soon after).
    bool isUnloaded() const { return unloaded_; }

    // One step of the procedure, posted by a handler.
    using Step = std::function<QCoro::Task<>()>;

signals:
    // After the closing lines and the window's own unload steps, with the
    // link given back; the main window restores itself.
    void unloaded();
    // A close was asked for (wakes the procedure's waits). The window has
    // gone from the screen; its procedure ends at its next step and sends
    // its closing lines, and unloaded() follows.
    void closeAsked();
    // The procedure holds the link and its load steps are done.
    void loaded();
    // A posted step has ended.
    void stepFinished();
    // The address selector is to stand beside `window`: this one, or a
    // window it opened that works with the link in its place. The main
    // window owns the selector and docks it.
    void dockSelector(const QWidget *window);
    // Internal: a step was posted, a close asked or a wait's time is up.
    void wakeUp();

protected:
    // The whole procedure. The default runs LoadSteps, then the posted steps
    // until a close is asked and QueryUnload agrees, then ClosingSteps.
    // Windows with a loop of their own (the live window) replace it.
    virtual QCoro::Task<> Procedure();
    virtual QCoro::Task<> LoadSteps() { co_return; }
    virtual QCoro::Task<> ClosingSteps() { co_return; }
    // Asked when a close comes in; false keeps the window open.
    virtual QCoro::Task<bool> QueryUnload() { co_return true; }
    // The window's own steps once the procedure has ended (no ECU traffic).
    virtual void Form_Unload() {}

    // For a window that stands with its frame at the top-left corner of its
    // screen; called from the constructor, the window goes there at its
    // first show (see PlaceFrame).
    void placeAtTopLeft() { atCorner_ = true; }

    // The procedure's closing lines begin: every exchange up to here has
    // ended at once since the close; from here each line goes out once.
    // The default procedure calls it before ClosingSteps; a window with a
    // loop of its own calls it before its closing lines.
    void BeginClosingLines();
    // The window stays on screen while its closing steps run (they ask the
    // user something).
    virtual bool ShownWhileClosing() const { return false; }

    // Queues a step behind the ones already posted; dropped once the window
    // is closing.
    void post(Step step);
    // Posted steps not yet ended, the running one included.
    int pendingSteps() const { return int(steps_.size()) + (stepRunning_ ? 1 : 0); }
    // Runs the posted steps that are waiting, in order.
    QCoro::Task<> runPostedSteps();
    // Waits until a step is posted, a close is asked or the time is up
    // (timeoutMs < 0: no limit).
    QCoro::Task<> waitForWork(int timeoutMs = -1);
    void closeEvent(QCloseEvent *event) override;

    EcuLink *link_;

private:
    void stopLink();

    QCoro::Task<> run();
    void finish();

    std::deque<Step> steps_;
    LeaseMode leaseMode_;
    bool holding_ = false; // the procedure has the link (its own or its owner's lease)
    bool closingLines_ = false;
    bool started_ = false;
    bool stepRunning_ = false;
    bool loaded_ = false;
    bool closeRequested_ = false;
    bool finished_ = false;
    bool unloaded_ = false;
    bool atCorner_ = false;
};

// Puts a top-level window's frame, title bar included, at `frameTopLeft`
// (global); called before the window is first shown. A move made only
// after showing reaches no window manager, which then places the window
// where it likes. And the window must have its size by then: a window that
// Qt sizes at its show is sized after its platform window is made, and that
// resize hands the window manager the position as the client area's, so
// the title bar lands above the corner, off the screen, where no mouse can
// take the window.
// The window is also made no larger than the available area of its screen
// takes with its frame, and its frame is kept on that area, title bar
// included: a laptop's screen is smaller than some windows would like.
void PlaceFrame(QWidget *window, const QPoint &frameTopLeft);

// What the window manager will put around `window`'s client area: the frame
// of a window it already shows (it gives the program's windows one kind of
// frame), else room for a usual title bar and border; a title bar of 30 px
// at least either way.
// Before a window is first shown its own frame is not known.
QMargins ExpectedFrame(const QWidget *window);

// The frame around a window: its own once the window manager has framed
// it, else the one expected. A window just shown has none yet for a while.
QMargins FrameOf(const QWidget *window);

// Gives a window a new size; one already shown keeps its frame's corner
// where it was, moved only as far as keeps the frame on the available area.
// A shown window resized alone hands the window manager its position as
// the client area's: before the window is framed that is the frame's
// corner, and the title bar would go above it, off the screen.
void ResizeFrame(QWidget *window, const QSize &size);

// A scroll area that asks for the whole of its content, as the content
// would without it, and makes do with less only where the window gets less
// (a screen lower than the window would like): then the content scrolls
// up and down, never sideways, and what stands outside the area stays in
// view.
class WholeScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit WholeScrollArea(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

// The width a window's title bar takes to show the whole window title: the
// title in a bold face of the window's font, the window's icon before it and
// the three buttons after it (46 px each on Windows at 96 dpi).
int TitleBarWidth(const QWidget *window);

// Where a window of `size` (its client area) with `frame` around it stands
// wholly inside `available`, as near to `frameTopLeft` (its frame's corner)
// as it can; a window too large for the area keeps its title bar on it.
QPoint FrameInside(const QRect &available, const QSize &size, const QMargins &frame,
                   const QPoint &frameTopLeft);

// Stands for a working window that this version does not have yet.
class PlaceholderWindow : public PatternWindow
{
    Q_OBJECT
public:
    explicit PlaceholderWindow(const QString &caption, QWidget *parent = nullptr);
};
