// CColorButton: a push button that draws itself with its own text and face
// colours, a three-dimensional frame in the system's button colours, a pressed
// look, a focus look and an engraved disabled look. The focus look is a black
// outline and, 4 pixels inside the edge, a solid ring of 2 pixels in black or
// white, whichever stands out more against the face (FocusRing.h).
//
// Colours are COLORREF values (0x00BBGGRR). The system colours come from the
// widget's palette: button text (ButtonText), button face (Button), 3D light
// (Midlight), highlight (Light), shadow (Dark) and dark shadow (Shadow).
//
// Input behaves like a push button: mouse and touch press and release, Space
// on the focused button. Enter goes to the dialog (its OK action), as in the
// platform's dialogs. GUI thread only.
#pragma once

#include <QPushButton>

#include <cstdint>

class CColorButton : public QPushButton
{
    Q_OBJECT
public:
    // Frame styles; combinable.
    static constexpr unsigned FrameSunken = 1;
    static constexpr unsigned FrameRaised = 2;
    static constexpr unsigned FrameOutline = 4;
    // Characters of the caption that are drawn.
    static constexpr int MaxCaption = 127;

    explicit CColorButton(QWidget *parent = nullptr);
    explicit CColorButton(const QString &text, QWidget *parent = nullptr);

    // Stores both colours, reads the system face colour again and redraws the button.
    void SetColors(uint32_t textColor, uint32_t faceColor);
    // Reads all seven colours from the system; redraws when redraw is set.
    void ResetColors(bool redraw);

    uint32_t TextColor() const { return m_textColor; }
    uint32_t FaceColor() const { return m_faceColor; }
    uint32_t SystemFaceColor() const { return m_systemFaceColor; }

    // COLORREF <-> Qt.
    static QColor ToQColor(uint32_t colorRef);
    static uint32_t ToColorRef(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Draws the frame of the given style in rect (right and bottom exclusive).
    void DrawFrame(class QPainter &painter, QRect rect, unsigned style) const;

    uint32_t m_textColor = 0;
    uint32_t m_faceColor = 0;
    uint32_t m_systemFaceColor = 0;
    uint32_t m_lightColor = 0;
    uint32_t m_highlightColor = 0;
    uint32_t m_shadowColor = 0;
    uint32_t m_darkShadowColor = 0;
};
