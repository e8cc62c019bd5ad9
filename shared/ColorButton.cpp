// CColorButton drawing (see ColorButton.h).
#include "ColorButton.h"

#include "FocusRing.h"

#include <QPainter>
#include <QPalette>

namespace {

// These three have equal red, green and blue bytes, so they read the same in either byte order.
constexpr uint32_t kEngravedLight = 0xFFFFFF;
constexpr uint32_t kEngravedGrey = 0x808080;
constexpr uint32_t kBlack = 0x000000;
// The focused frame is three pixels wide (outline and two raised rings), so an inset of 4 leaves
// one pixel of face between frame and dots.
constexpr int kFocusInset = 4;

// A line from the first point up to, not including, the second (horizontal or vertical).
void Line(QPainter &painter, int x1, int y1, int x2, int y2, const QColor &color)
{
    // Empty, reversed or slanted lines draw nothing, so very small buttons need no check of their
    // own.
    if (y1 == y2 && x2 > x1)
        painter.fillRect(QRect(x1, y1, x2 - x1, 1), color);
    else if (x1 == x2 && y2 > y1)
        painter.fillRect(QRect(x1, y1, 1, y2 - y1), color);
}

// The four edges in the order top, left, bottom, right.
void Edges(
    QPainter &painter, int left, int top, int right, int bottom, const QColor &topLeft, const QColor &bottomRight)
{
    Line(painter, left, top, right, top, topLeft);
    Line(painter, left, top, left, bottom, topLeft);
    Line(painter, left, bottom - 1, right, bottom - 1, bottomRight);
    Line(painter, right - 1, top, right - 1, bottom, bottomRight);
}

// The focus ring inside the frame: a solid band of kFocusRingWidth pixels
// along r, in black or white, whichever stands out more against the face
// (at least 4.5:1 on any face; the platform's dotted line of one pixel is
// not seen on a coloured button).
void FocusRing(QPainter &painter, const QRect &r, const QColor &face)
{
    const int w = platform::ui::kFocusRingWidth;
    if (r.width() < 2 * w || r.height() < 2 * w)
        return;
    const QColor color = platform::ui::RingColorAgainst(face);
    painter.fillRect(QRect(r.left(), r.top(), r.width(), w), color);
    painter.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), color);
    painter.fillRect(QRect(r.left(), r.top() + w, w, r.height() - 2 * w), color);
    painter.fillRect(QRect(r.right() - w + 1, r.top() + w, w, r.height() - 2 * w), color);
}

} // namespace

CColorButton::CColorButton(QWidget *parent)
    : CColorButton(QString(), parent)
{ }

CColorButton::CColorButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The window's focus ring adds its outer band; the inner one is drawn here.
    setProperty(platform::ui::kOwnFocusRingProperty, true);
    ResetColors(false);
}

QColor CColorButton::ToQColor(uint32_t colorRef)
{
    // Red is the low byte: 0x9B9BFF gives red 255, green 155 and blue 155, a light red.
    return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

uint32_t CColorButton::ToColorRef(const QColor &color)
{
    return static_cast<uint32_t>(color.red()) | (static_cast<uint32_t>(color.green()) << 8)
        | (static_cast<uint32_t>(color.blue()) << 16);
}

void CColorButton::SetColors(uint32_t textColor, uint32_t faceColor)
{
    m_textColor = textColor;
    m_faceColor = faceColor;
    // Disabled buttons are painted in the palette's face colour, so it is read afresh here. The
    // frame colours stay as ResetColors last set them.
    m_systemFaceColor = ToColorRef(palette().color(QPalette::Active, QPalette::Button));
    update();
}

void CColorButton::ResetColors(bool redraw)
{
    const QPalette &p = palette();
    m_textColor = ToColorRef(p.color(QPalette::Active, QPalette::ButtonText));
    m_faceColor = ToColorRef(p.color(QPalette::Active, QPalette::Button));
    m_systemFaceColor = m_faceColor;
    m_lightColor = ToColorRef(p.color(QPalette::Active, QPalette::Midlight));
    m_highlightColor = ToColorRef(p.color(QPalette::Active, QPalette::Light));
    m_shadowColor = ToColorRef(p.color(QPalette::Active, QPalette::Dark));
    m_darkShadowColor = ToColorRef(p.color(QPalette::Active, QPalette::Shadow));
    if (redraw)
        update();
}

// Draws the chosen styles from the outside inwards, each ring one pixel wide. With FrameOutline
// and FrameRaised the black ring comes first and the two raised rings follow inside it.
void CColorButton::DrawFrame(QPainter &painter, QRect rect, unsigned style) const
{
    int left = rect.left(), top = rect.top(), right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
    // Moves all four sides in by one pixel, so the next ring lies directly inside the last.
    const auto shrink = [&] { ++left, ++top, --right, --bottom; };
    if (style & FrameOutline) {
        Edges(painter, left, top, right, bottom, ToQColor(kBlack), ToQColor(kBlack));
        shrink();
    }
    if (style & FrameRaised) {
        Edges(painter, left, top, right, bottom, ToQColor(m_highlightColor), ToQColor(m_darkShadowColor));
        shrink();
        Edges(painter, left, top, right, bottom, ToQColor(m_lightColor), ToQColor(m_shadowColor));
        shrink();
    }
    if (style & FrameSunken) {
        Edges(painter, left, top, right, bottom, ToQColor(m_darkShadowColor), ToQColor(m_darkShadowColor));
        shrink();
        Edges(painter, left, top, right, bottom, ToQColor(m_shadowColor), ToQColor(m_shadowColor));
    }
}

void CColorButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect r = rect();
    const QRect a = r.translated(-1, -1);
    const QRect &b = r;
    const QRect f = r.adjusted(kFocusInset, kFocusInset, -kFocusInset, -kFocusInset);
    const QString caption = text().left(MaxCaption);
    const bool disabled = !isEnabled();
    const bool pressed = isDown();
    const bool focused = hasFocus();

    painter.fillRect(r, ToQColor(disabled ? m_systemFaceColor : m_faceColor));

    if (pressed)
        DrawFrame(painter, r, FrameSunken);
    else if (focused)
        DrawFrame(painter, r, FrameOutline | FrameRaised);
    else
        DrawFrame(painter, r, FrameRaised);

    painter.setFont(font());
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    if (disabled) {
        painter.setPen(ToQColor(kEngravedLight));
        painter.drawText(b, flags, caption);
        painter.setPen(ToQColor(kEngravedGrey));
        painter.drawText(a, flags, caption);
    } else {
        painter.setPen(ToQColor(m_textColor));
        painter.drawText(pressed ? b : a, flags, caption);
    }

    if (focused)
        FocusRing(painter, f, ToQColor(disabled ? m_systemFaceColor : m_faceColor));
}
