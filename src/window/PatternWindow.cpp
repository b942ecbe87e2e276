#include "PatternWindow.h"

#include "link/EcuLink.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include "platform/AwaitSignal.h"
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWindow>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

PatternWindow::PatternWindow(EcuLink *link, QWidget *parent, LeaseMode mode)
    : QWidget(parent, Qt::Window), link_(link), leaseMode_(mode)
{
    connect(this, &PatternWindow::closeAsked, this, &PatternWindow::wakeUp);
}

PatternWindow::~PatternWindow() = default;

QMargins ExpectedFrame(const QWidget *window)
{
    QMargins known;
    const QList<QWidget *> shown = QApplication::topLevelWidgets();
    for (const QWidget *w : shown) {
        // Tool windows and popups get a thinner frame or none.
        if (w == window || !w->isVisible() || !w->windowHandle()
            || (w->windowType() != Qt::Window && w->windowType() != Qt::Dialog))
            continue;
        const QMargins m = w->windowHandle()->frameMargins();
        known = QMargins(std::max(known.left(), m.left()), std::max(known.top(), m.top()),
                         std::max(known.right(), m.right()), std::max(known.bottom(), m.bottom()));
    }
    // Not yet framed, a window may still get a title bar of its own size:
    // one lower than usual is no reason to reckon with less.
    if (!known.isNull())
        return QMargins(known.left(), std::max(known.top(), 30), known.right(), known.bottom());
    // A title bar is about two lines of its font high on the desktops the
    // program runs on (31 px on Windows at 96 dpi, 37 px under GNOME).
    const int title = std::max({30, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window),
                                2 * window->fontMetrics().height() + 6});
    return QMargins(8, title, 8, 8);
}

QMargins FrameOf(const QWidget *window)
{
    if (window->isVisible() && window->windowHandle()) {
        const QMargins own = window->windowHandle()->frameMargins();
        if (!own.isNull())
            return own;
    }
    return ExpectedFrame(window);
}

void ResizeFrame(QWidget *window, const QSize &size)
{
    if (!window->isVisible() || !window->windowHandle()) {
        window->resize(size);
        return;
    }
    // Before the window is framed Qt takes its client area for its frame:
    // either way this is where the user sees the frame's corner.
    const QPoint corner = window->frameGeometry().topLeft();
    window->resize(size);
    const QScreen *screen = window->screen();
    const QPoint at = screen ? FrameInside(screen->availableGeometry(), window->size(), FrameOf(window), corner)
                             : corner;
    // Told to the window manager as the frame's place even where Qt sees
    // no move (its position, unframed, is the corner already): the resize
    // above has given it the client area's.
    window->setAttribute(Qt::WA_Moved);
    window->windowHandle()->setFramePosition(at);
}

WholeScrollArea::WholeScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
}

QSize WholeScrollArea::sizeHint() const
{
    const QWidget *content = widget();
    if (!content)
        return QScrollArea::sizeHint();
    const int f = 2 * frameWidth();
    return content->sizeHint().expandedTo(content->minimumSizeHint()) + QSize(f, f);
}

QSize WholeScrollArea::minimumSizeHint() const
{
    const QWidget *content = widget();
    if (!content)
        return QScrollArea::minimumSizeHint();
    // As wide as the content (PlaceFrame gives a window that it makes
    // lower the scroll bar's width more); a few lines high.
    const int f = 2 * frameWidth();
    const QSize least = content->minimumSizeHint();
    return QSize(least.width() + f, std::min(least.height(), 4 * fontMetrics().height()) + f);
}

int TitleBarWidth(const QWidget *window)
{
    QFont title = window->font();
    title.setBold(true);
    const int em = QFontMetrics(title).height();
    return QFontMetrics(title).horizontalAdvance(window->windowTitle()) + 2 * em + 3 * 3 * em;
}

QPoint FrameInside(const QRect &available, const QSize &size, const QMargins &frame,
                   const QPoint &frameTopLeft)
{
    const QSize outer = size.grownBy(frame);
    const int x = std::max(available.left(),
                           std::min(frameTopLeft.x(), available.right() + 1 - outer.width()));
    const int y = std::max(available.top(),
                           std::min(frameTopLeft.y(), available.bottom() + 1 - outer.height()));
    return QPoint(x, y);
}

void PlaceFrame(QWidget *window, const QPoint &frameTopLeft)
{
    if (!window->testAttribute(Qt::WA_Resized)) {
        // Qt sizes a window at no more than two thirds of the screen; one
        // whose content can scroll would take that and scroll where the
        // screen has room for all of it.
        if (window->findChild<WholeScrollArea *>() && window->layout())
            window->resize(window->sizeHint().expandedTo(window->minimumSizeHint()));
        else
            window->adjustSize();
    }
    const QScreen *screen = window->screen();
    if (!screen) {
        window->move(frameTopLeft);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QMargins frame = FrameOf(window);
    // Only ever smaller: on a large screen the window keeps the size it has.
    const QSize room = available.size().shrunkBy(frame);
    QSize fits = window->size().boundedTo(room).expandedTo(window->minimumSize());
    // Lower than it would like, its content scrolls, and the scroll bar
    // takes its width beside the content, not from it.
    if (fits.height() < window->height()) {
        if (const auto *scroll = window->findChild<WholeScrollArea *>()) {
            const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
            fits.setWidth(std::min(fits.width() + bar, std::max(room.width(), fits.width())));
        }
    }
    if (fits != window->size())
        ResizeFrame(window, fits);
    const QPoint at = FrameInside(available, window->size(), frame, frameTopLeft);
    // A shown window goes there as a frame, also where Qt, not knowing the
    // frame yet, sees no move (see ResizeFrame).
    if (window->isVisible() && window->windowHandle()) {
        window->setAttribute(Qt::WA_Moved);
        window->windowHandle()->setFramePosition(at);
    } else
        window->move(at);
}

void PatternWindow::setVisible(bool visible)
{
    if (visible && atCorner_) {
        // Once: shown again (a refused close), it stays where the user left it.
        atCorner_ = false;
        const QScreen *corner = screen();
        PlaceFrame(this, corner ? corner->availableGeometry().topLeft() : QPoint(0, 0));
    }
    QWidget::setVisible(visible);
}

void PatternWindow::start()
{
    if (started_)
        return;
    started_ = true;
    run();
}

QCoro::Task<> PatternWindow::run()
{
    {
        LinkLease lease;
        if (link_ && leaseMode_ == LeaseMode::Own)
            lease = co_await link_->lease();
        holding_ = true;
        if (closeRequested_)
            stopLink();
        co_await Procedure();
        holding_ = false;
        if (link_ && closingLines_)
            link_->EndClosingLines();
        // Under its owner's lease the link stays with the owner, but what
        // this window still owes ends with it, as at a lease's return: its
        // closing lines were its last chance, and the user is told now, not
        // when the owner goes.
        if (link_ && leaseMode_ == LeaseMode::Owners)
            link_->GiveUpOwedLines();
    }
    finish();
}

void PatternWindow::stopLink()
{
    if (link_ && holding_ && !closingLines_)
        link_->StopExchanges();
}

void PatternWindow::BeginClosingLines()
{
    if (closingLines_)
        return;
    closingLines_ = true;
    if (link_ && holding_)
        link_->BeginClosingLines();
}

QCoro::Task<> PatternWindow::Procedure()
{
    co_await LoadSteps();
    loaded_ = true;
    emit loaded();
    for (;;) {
        co_await runPostedSteps();
        if (closeRequested_) {
            const bool agreed = co_await QueryUnload();
            if (agreed)
                break;
            // Refused: the window goes on, and so do its exchanges.
            closeRequested_ = false;
            if (link_ && holding_)
                link_->ResumeExchanges();
            show();
            continue;
        }
        co_await waitForWork();
    }
    steps_.clear();
    BeginClosingLines();
    co_await ClosingSteps();
}

void PatternWindow::post(Step step)
{
    if (closeRequested_ || finished_)
        return;
    steps_.push_back(std::move(step));
    emit wakeUp();
}

QCoro::Task<> PatternWindow::runPostedSteps()
{
    while (!steps_.empty() && !closeRequested_) {
        Step step = std::move(steps_.front());
        steps_.pop_front();
        stepRunning_ = true;
        co_await step();
        stepRunning_ = false;
        emit stepFinished();
    }
}

QCoro::Task<> PatternWindow::waitForWork(int timeoutMs)
{
    if (closeRequested_ || !steps_.empty())
        co_return;
    AwaitSignal woken(this, &PatternWindow::wakeUp, timeoutMs);
    co_await woken;
}

void PatternWindow::closeEvent(QCloseEvent *event)
{
    if (finished_) {
        event->accept();
        return;
    }
    event->ignore();
    if (!started_) {
        // Never started (closed before its opener got to it): nothing to end.
        started_ = true;
        finish();
        return;
    }
    if (!closeRequested_) {
        closeRequested_ = true;
        // The window goes at once; the exchange under way and every later
        // one end without waiting for the ECU, and the closing lines follow.
        stopLink();
        if (!ShownWhileClosing())
            hide();
        emit closeAsked();
        // A question or dialog the procedure waits on would hold the close
        // (and the program's exit) until somebody answers it: it goes as
        // if cancelled, so the procedure reaches its next step.
        const QList<QDialog *> dialogs = findChildren<QDialog *>();
        for (QDialog *dialog : dialogs) {
            if (dialog->isVisible())
                dialog->close();
        }
    }
}

void PatternWindow::finish()
{
    if (finished_)
        return;
    finished_ = true;
    Form_Unload();
    unloaded_ = true;
    emit unloaded();
    hide();
    deleteLater();
}

PlaceholderWindow::PlaceholderWindow(const QString &caption, QWidget *parent)
    : PatternWindow(nullptr, parent)
{
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("This window is not available in this version."), this));
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(close);
}
