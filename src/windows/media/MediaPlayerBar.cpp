/*
 * Draws the seven buttons and turns a click into a call on the media device. A click runs press(),
 * which drives the device and then has updateButtons() read the mode back; the bar keeps no
 * playing state of its own. The device's mode listener runs the same refresh, so a piece that ends
 * by itself changes the buttons too. A Failure thrown during a click goes to the failure handler,
 * while one from open() or a direct press() reaches the caller.
 */
#include "MediaPlayerBar.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

#include "Failure.h"
#include "MediaModule.h"

namespace vorlen::media {

namespace {

// In milliseconds, the unit in which the device seeks and reports its position.
constexpr std::int64_t kStepMs = 1000;

// Indexed by the value of PlayerButton, like the table after it: both must follow the enum's
// order.
const char* const kButtonNames[kPlayerButtonCount] = {"Play", "Pause", "Stop", "Next",
                                                      "Prev", "Step",  "Back"};
// What a screen reader says for each glyph.
const char* const kSpokenNames[kPlayerButtonCount] = {"Tocar",    "Pausar",  "Parar", "Próxima",
                                                      "Anterior", "Avançar", "Voltar"};

QColor glyphColour(PlayerButton which) {
    switch (which) {
        case PlayerButton::Play:
            return QColor(0, 160, 0);
        case PlayerButton::Pause:
            return QColor(224, 192, 0);
        case PlayerButton::Stop:
            return QColor(200, 0, 0);
        case PlayerButton::Next:
        case PlayerButton::Prev:
            return QColor(0, 0, 176);
        case PlayerButton::Step:
        case PlayerButton::Back:
            return QColor(0, 128, 128);
    }
    return Qt::black;
}

// The base lies `depth` to the left of the tip, so a negative depth turns the arrow to the left:
// with the tip at x = 10, depth 7 puts the base at 3 and depth -7 puts it at 17.
QPolygonF triangle(QPointF tip, qreal depth, qreal halfHeight) {
    return QPolygonF({tip, QPointF(tip.x() - depth, tip.y() - halfHeight),
                      QPointF(tip.x() - depth, tip.y() + halfHeight)});
}

// A flat push button with a glyph drawn by hand, grey when disabled.
class GlyphButton : public QAbstractButton {
public:
    GlyphButton(PlayerButton which, QWidget* parent) : QAbstractButton(parent), which_(which) {
        // A click leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setToolTip(QString::fromLatin1(kButtonNames[static_cast<int>(which)]));
        setAccessibleName(QString::fromUtf8(kSpokenNames[static_cast<int>(which)]));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QStyleOptionButton option;
        option.initFrom(this);
        option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &p, this);

        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill =
            isEnabled() ? glyphColour(which_) : palette().color(QPalette::Disabled, QPalette::WindowText);
        p.setBrush(fill);
        p.setPen(QPen(isEnabled() ? fill.darker(160) : fill, 1));
        // A pressed glyph moves one pixel right and down, along with the sunken bevel.
        const QPointF c = QRectF(rect()).center() + (isDown() ? QPointF(1, 1) : QPointF());
        const qreal h = 5;  // half the glyph's height
        switch (which_) {
            case PlayerButton::Play:
                // The tip at +4 and a depth of 8 put the base at -4, which centres the arrow.
                p.drawPolygon(triangle(c + QPointF(4, 0), 8, h));
                break;
            case PlayerButton::Pause:
                p.drawRect(QRectF(c.x() - 4, c.y() - h, 3, 2 * h));
                p.drawRect(QRectF(c.x() + 1, c.y() - h, 3, 2 * h));
                break;
            case PlayerButton::Stop:
                p.drawRect(QRectF(c.x() - h, c.y() - h, 2 * h, 2 * h));
                break;
            case PlayerButton::Next:
                // The arrow covers -5 to 2 and the bar 3 to 5, so the pair is centred with a one
                // pixel gap; Prev mirrors these numbers.
                p.drawPolygon(triangle(c + QPointF(2, 0), 7, h));
                p.drawRect(QRectF(c.x() + 3, c.y() - h, 2, 2 * h));
                break;
            case PlayerButton::Prev:
                p.drawRect(QRectF(c.x() - 5, c.y() - h, 2, 2 * h));
                p.drawPolygon(triangle(c + QPointF(-2, 0), -7, h));
                break;
            case PlayerButton::Step:
                // Two arrows end to end, -5 to 0 and 0 to 5, each a pixel lower in half height
                // than Play's.
                p.drawPolygon(triangle(c + QPointF(0, 0), 5, h - 1));
                p.drawPolygon(triangle(c + QPointF(5, 0), 5, h - 1));
                break;
            case PlayerButton::Back:
                p.drawPolygon(triangle(c + QPointF(0, 0), -5, h - 1));
                p.drawPolygon(triangle(c + QPointF(-5, 0), -5, h - 1));
                break;
        }
    }
    QSize sizeHint() const override { return {28, 30}; }

private:
    PlayerButton which_;
};

}  // namespace

MediaPlayerBar::MediaPlayerBar(QWidget* parent, std::unique_ptr<MediaDevice> device)
    : QWidget(parent), device_(device ? std::move(device) : makeModuleDevice()) {
    constexpr int kWidth = 197, kHeight = 30;
    resize(kWidth, kHeight);
    for (int i = 0; i < kPlayerButtonCount; ++i) {
        const auto which = static_cast<PlayerButton>(i);
        auto* b = new GlyphButton(which, this);
        // Seven equal buttons; the last takes what the division leaves over.
        const int w = kWidth / kPlayerButtonCount;
        // 197 / 7 gives 28, so six buttons are 28 wide and the last is 197 - 168 = 29.
        b->setGeometry(i * w, 0, i + 1 == kPlayerButtonCount ? kWidth - i * w : w, kHeight);
        // A slot must not let an exception escape into Qt's event loop, so a Failure ends here.
        connect(b, &QAbstractButton::clicked, this, [this, which] {
            try {
                press(which);
            } catch (const Failure& f) {
                // The throw skipped the refresh at the end of press(), so it is made up for here,
                // before the handler can show a dialog.
                updateButtons();
                if (failureHandler_) failureHandler_(f);
            }
        });
        // The bar owns the button as its Qt parent; the array only points to it.
        buttons_[static_cast<std::size_t>(i)] = b;
    }
    device_->setModeListener([this] { updateButtons(); });
    // Needs the whole array filled, since it dereferences every entry.
    updateButtons();
}

MediaPlayerBar::~MediaPlayerBar() {
    // Cleared before anything else, because the listener holds a pointer to this bar and must not
    // run while the bar is torn down.
    device_->setModeListener({});
    device_->close();
}

QAbstractButton* MediaPlayerBar::button(PlayerButton which) const {
    return buttons_[static_cast<std::size_t>(which)];
}

void MediaPlayerBar::setFailureHandler(std::function<void(const Failure&)> handler) {
    failureHandler_ = std::move(handler);
}

void MediaPlayerBar::open() {
    try {
        device_->open(fileName_);
    } catch (...) {
        // A failed open can still have closed the previous file, so the buttons are refreshed
        // before the failure goes on to the caller.
        updateButtons();
        throw;
    }
    updateButtons();
}

void MediaPlayerBar::close() {
    device_->close();
    updateButtons();
}

void MediaPlayerBar::press(PlayerButton which) {
    MediaDevice& d = *device_;
    switch (which) {
        case PlayerButton::Play:
            d.play();
            break;
        case PlayerButton::Pause:
            d.pause();
            break;
        case PlayerButton::Stop:
            d.stop();
            break;
        case PlayerButton::Next:
            d.seek(d.length());
            break;
        case PlayerButton::Prev:
            d.seek(0);
            break;
        case PlayerButton::Step:
            // The target may lie outside the piece and is left to the device to clamp: at 400 ms,
            // Back asks for -600, which StreamDevice takes as 0.
            d.seek(d.position() + kStepMs);
            break;
        case PlayerButton::Back:
            d.seek(d.position() - kStepMs);
            break;
    }
    updateButtons();
}

// Stopped and Paused look the same here: Play and the four seek buttons are enabled, Pause and
// Stop are not.
void MediaPlayerBar::updateButtons() {
    const DeviceMode mode = device_->mode();
    const bool open = mode != DeviceMode::NotOpen;
    const bool playing = mode == DeviceMode::Playing;
    button(PlayerButton::Play)->setEnabled(open && !playing);
    button(PlayerButton::Pause)->setEnabled(playing);
    button(PlayerButton::Stop)->setEnabled(playing);
    for (auto which : {PlayerButton::Next, PlayerButton::Prev, PlayerButton::Step, PlayerButton::Back})
        button(which)->setEnabled(open);
}

}  // namespace vorlen::media
