// CColorButton pixels: face, the three frame styles and their line order,
// caption placement, the engraved disabled look and the focus rectangle.
#include "ColorButton.h"
#include "FocusRing.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// System colours chosen distinct, so every pixel tells where it came from.
const QColor kFace(0xC0, 0xC0, 0xC0), kText(0x10, 0x10, 0x10), kLight(0xD4, 0xD4, 0xD4), kHighlight(0xFF, 0xFF, 0xFE),
    kShadow(0x80, 0x80, 0x81), kDarkShadow(0x40, 0x40, 0x40);

class ColorButtonTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = QApplication::palette();
        QPalette p = m_saved;
        p.setColor(QPalette::Button, kFace);
        p.setColor(QPalette::ButtonText, kText);
        p.setColor(QPalette::Midlight, kLight);
        p.setColor(QPalette::Light, kHighlight);
        p.setColor(QPalette::Dark, kShadow);
        p.setColor(QPalette::Shadow, kDarkShadow);
        QApplication::setPalette(p);
        m_button = std::make_unique<CColorButton>(QStringLiteral("JA"));
        m_button->resize(80, 36);
        QFont font;
        font.setPixelSize(14);
        m_button->setFont(font);
    }
    void TearDown() override
    {
        m_button.reset();
        QApplication::setPalette(m_saved);
    }
    QImage Grab() { return m_button->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    static QColor At(const QImage &image, int x, int y) { return image.pixelColor(x, y); }
    // Bounding box of pixels of the given colour inside the frame.
    static QRect Box(const QImage &image, const QColor &color)
    {
        QRect box;
        for (int y = 3; y < image.height() - 3; ++y)
            for (int x = 3; x < image.width() - 3; ++x)
                if (image.pixelColor(x, y) == color)
                    box = box.united(QRect(x, y, 1, 1));
        return box;
    }
    static int Count(const QImage &image, const QColor &color)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y) == color;
        return n;
    }

    std::unique_ptr<CColorButton> m_button;
    QPalette m_saved;
};

TEST_F(ColorButtonTest, ResetColorsReadsSystemColours)
{
    EXPECT_EQ(m_button->TextColor(), CColorButton::ToColorRef(kText));
    EXPECT_EQ(m_button->FaceColor(), CColorButton::ToColorRef(kFace));
    EXPECT_EQ(m_button->SystemFaceColor(), CColorButton::ToColorRef(kFace));
    EXPECT_EQ(CColorButton::ToColorRef(QColor(255, 155, 155)), 0x9B9BFFu) << "COLORREF is 0x00BBGGRR";
    m_button->SetColors(0xFFFFFF, 0x9B9BFF);
    m_button->ResetColors(true);
    EXPECT_EQ(m_button->FaceColor(), CColorButton::ToColorRef(kFace));
}

TEST_F(ColorButtonTest, RaisedFrameInLineOrder)
{
    m_button->SetColors(0x000000, 0xA4FFA4);
    const QImage img = Grab();
    const int w = img.width(), h = img.height();
    EXPECT_EQ(At(img, 10, 0), kHighlight);
    EXPECT_EQ(At(img, 0, 10), kHighlight);
    EXPECT_EQ(At(img, 10, h - 1), kDarkShadow);
    EXPECT_EQ(At(img, w - 1, 10), kDarkShadow);
    // Bottom and right come after top and left: they own the far corners.
    EXPECT_EQ(At(img, 0, h - 1), kDarkShadow);
    EXPECT_EQ(At(img, w - 1, 0), kDarkShadow);
    EXPECT_EQ(At(img, 0, 0), kHighlight);
    EXPECT_EQ(At(img, 10, 1), kLight);
    EXPECT_EQ(At(img, 1, 10), kLight);
    EXPECT_EQ(At(img, 10, h - 2), kShadow);
    EXPECT_EQ(At(img, w - 2, 10), kShadow);
    EXPECT_EQ(At(img, 2, 2), QColor(0xA4, 0xFF, 0xA4)) << "face inside the frame";
    EXPECT_EQ(At(img, 4, 4), QColor(0xA4, 0xFF, 0xA4)) << "no focus rectangle without focus";
}

TEST_F(ColorButtonTest, FocusedHasOutlineRaisedFrameAndASolidRingThatStandsOutOnItsFace)
{
    m_button->show();
    m_button->activateWindow();
    m_button->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_button->hasFocus(); }, 2000));
    // A light face gets a black ring, the dark blue of the ask dialog's
    // standard language a white one; both 2 pixels wide, 4 pixels inside.
    const struct
    {
        uint32_t face;
        QColor ring;
    } cases[] = { { 0x80FFFF, Qt::black }, { 0xFF0000, Qt::white }, { 0x4080FF, Qt::black } };
    for (const auto &c : cases) {
        m_button->SetColors(0x000000, c.face);
        const QImage img = Grab();
        const int w = img.width(), h = img.height();
        const QColor face = CColorButton::ToQColor(c.face);
        for (QPoint p : { QPoint(0, 0), QPoint(10, 0), QPoint(0, 10), QPoint(w - 1, 10), QPoint(10, h - 1) })
            EXPECT_EQ(At(img, p.x(), p.y()), Qt::black) << p.x() << "," << p.y();
        EXPECT_EQ(At(img, 10, 1), kHighlight);
        EXPECT_EQ(At(img, 10, 2), kLight);
        EXPECT_EQ(At(img, 10, h - 2), kDarkShadow);
        EXPECT_EQ(At(img, 10, h - 3), kShadow);
        for (QPoint p : { QPoint(4, 4), QPoint(5, 5), QPoint(w - 5, 10), QPoint(w - 6, 10), QPoint(10, h - 5),
                 QPoint(10, h - 6), QPoint(4, h / 2), QPoint(5, h / 2) })
            EXPECT_EQ(At(img, p.x(), p.y()), c.ring) << std::hex << c.face << std::dec << " " << p.x() << "," << p.y();
        EXPECT_EQ(At(img, 6, 6), face) << "the ring is 2 pixels wide";
        EXPECT_EQ(At(img, 3, 10), face) << "the ring starts 4 pixels inside";
        EXPECT_GE(platform::ui::ContrastRatio(c.ring, face), 3.0) << std::hex << c.face;
    }
}

TEST_F(ColorButtonTest, PressedHasTwoDarkRingsAndCaptionOnePixelDownRight)
{
    m_button->SetColors(0x000000, 0xA4FFA4);
    const QRect up = Box(Grab(), Qt::black);
    m_button->setDown(true);
    const QImage img = Grab();
    const int w = img.width(), h = img.height();
    for (QPoint p : { QPoint(0, 0), QPoint(10, 0), QPoint(0, 10), QPoint(w - 1, 10), QPoint(10, h - 1) })
        EXPECT_EQ(At(img, p.x(), p.y()), kDarkShadow);
    for (QPoint p : { QPoint(1, 1), QPoint(10, 1), QPoint(1, 10), QPoint(w - 2, 10), QPoint(10, h - 2) })
        EXPECT_EQ(At(img, p.x(), p.y()), kShadow);
    EXPECT_EQ(Count(img, kHighlight), 0) << "no raised frame";
    const QRect down = Box(img, Qt::black);
    ASSERT_FALSE(up.isEmpty());
    EXPECT_EQ(down, up.translated(1, 1));
}

TEST_F(ColorButtonTest, DisabledShowsSystemFaceAndEngravedGreyText)
{
    m_button->SetColors(0x0000FF, 0x00FFFF);
    m_button->setEnabled(false);
    const QImage img = Grab();
    EXPECT_EQ(At(img, 4, 4), kFace);
    EXPECT_EQ(Count(img, QColor(0xFF, 0xFF, 0x00)), 0) << "own face colour not used";
    EXPECT_EQ(Count(img, QColor(0xFF, 0x00, 0x00)), 0) << "own text colour not used";
    const QRect grey = Box(img, QColor(0x80, 0x80, 0x80));
    const QRect white = Box(img, Qt::white);
    ASSERT_FALSE(grey.isEmpty());
    ASSERT_FALSE(white.isEmpty());
    EXPECT_EQ(white, grey.translated(1, 1)) << "white copy one pixel below and right of the grey one";
}

TEST_F(ColorButtonTest, SetColorsRedrawsAtOnce)
{
    m_button->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_button.get()));
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    m_button->installEventFilter(&counter);
    for (uint32_t face : { 0xB9B9B9u, 0xFFFF80u }) {
        const int before = counter.paints;
        m_button->SetColors(0x000000, face);
        EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > before; }, 2000)) << "a repaint is requested";
        EXPECT_EQ(At(Grab(), 7, 10), CColorButton::ToQColor(face));
    }
    m_button->removeEventFilter(&counter);
}

TEST_F(ColorButtonTest, CaptionIsCutTo127Characters)
{
    m_button->resize(2400, 36);
    const QString kept(127, QLatin1Char('x'));
    m_button->setText(kept);
    const QImage exact = Grab();
    m_button->setText(kept + QStringLiteral("WWWWWWWWWW"));
    EXPECT_EQ(Grab(), exact);
    m_button->setText(QString(126, QLatin1Char('x')));
    EXPECT_NE(Grab(), exact) << "one character less is drawn differently";
}

TEST_F(ColorButtonTest, ClickSpaceAndMousePressActivate)
{
    int clicks = 0;
    QObject::connect(m_button.get(), &QPushButton::clicked, [&] { ++clicks; });
    m_button->show();
    QTest::mouseClick(m_button.get(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    m_button->setFocus();
    QTest::keyClick(m_button.get(), Qt::Key_Space);
    EXPECT_EQ(clicks, 2);
    m_button->setEnabled(false);
    QTest::mouseClick(m_button.get(), Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
}

} // namespace
