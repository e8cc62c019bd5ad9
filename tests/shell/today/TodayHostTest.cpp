// The Today screen host with the built item library in a temporary device,
// offscreen: the strip as the screen shows it (screenshots with reading on and
// off), taps, the reload request, and no stacked boxes while a failing monitor
// start keeps its message box open.
#include "TodayHost.h"
#include "Broadcast.h"
#include "TodayContract.h"
#include "TodayTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace todaytest;
using namespace today;

namespace {

class TodayHostTest : public ::testing::Test
{
protected:
    CTempDevice device;

    TodayHostTest()
    {
        setenv("NARREL_PERIOD_SCALE", "0.05", 1); // a refresh query every 100 ms
        setenv("NARREL_DIALOG_SCALE", "1", 1); // the device's strip unless a test says otherwise
        InstallStandIn(device, "Narrel_Monitor");
        InstallStandIn(device, "Narrel_Config");
        fs::copy_file(NARREL_TODAY_LIBRARY, device.Host(std::string(kHome) + "narrel_today.so"));
    }
    ~TodayHostTest() override
    {
        StopDevicePrograms();
        unsetenv("NARREL_PERIOD_SCALE");
        unsetenv("NARREL_DIALOG_SCALE");
        unsetenv("NARREL_HEADLESS");
    }
    static void Spin(int milliseconds)
    {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
    static void SaveShot(const QImage &image, const std::string &name)
    {
        const char *build = std::getenv("NARREL_BUILD_DIR");
        if (!build)
            return;
        const fs::path folder = fs::path(build) / "screenshots";
        fs::create_directories(folder);
        EXPECT_TRUE(image.save(QString::fromStdString((folder / name).string())));
    }
};

TEST_F(TodayHostTest, TheStripShowsTheBookOfTheReadingStateAtEachScale)
{
    SaveReadingOn(true);
    CTodayHost host; // the item library of the device, found without regard to case
    ASSERT_TRUE(host.Start());
    EXPECT_EQ(host.windowTitle(), QStringLiteral("Heute"));
    EXPECT_EQ(host.Item().cyp, 30);
    EXPECT_EQ(host.size(), QSize(240, 30));
    EXPECT_EQ(Starts(device, "Narrel_Monitor", 1).size(), 1u);

    for (const qreal ratio : { 1.0, 2.0 }) {
        const QImage on = host.Render(ratio);
        EXPECT_EQ(BookAt(on), Book::Blue) << ratio;
        EXPECT_TRUE(IsYellow(PixelAt(on, 10, 10))) << ratio;
        SaveShot(on, ratio == 1.0 ? "today-strip-reading-on.png" : "today-strip-reading-on@2x.png");
    }
    // The screen's background behind the item: light at the top, bluish at the bottom.
    const QImage on = host.Render();
    EXPECT_GT(qBlue(PixelAt(on, 200, 28)) - qRed(PixelAt(on, 200, 28)), 20) << std::hex << PixelAt(on, 200, 28);
    EXPECT_GE(qRed(PixelAt(on, 200, 0)), 250);

    SaveReadingOn(false);
    Spin(400); // a few refresh queries: the answer 1 has the strip drawn again
    for (const qreal ratio : { 1.0, 2.0 }) {
        const QImage off = host.Render(ratio);
        EXPECT_EQ(BookAt(off), Book::Red) << ratio;
        SaveShot(off, ratio == 1.0 ? "today-strip-reading-off.png" : "today-strip-reading-off@2x.png");
    }
}

TEST_F(TodayHostTest, AtTheDesktopScaleTheStripAndItsIconsAreLargerAndDrawnFromTheirLargerImages)
{
    const struct
    {
        const char *scale;
        double factor;
        int iconSize; // the image the book is drawn from, pixel for pixel
    } cases[] = { { "1", 1.0, 16 }, { "2", 2.0, 32 }, { "3", 3.0, 48 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scale);
        setenv("NARREL_DIALOG_SCALE", c.scale, 1);
        SaveReadingOn(true);
        CTodayHost host;
        ASSERT_TRUE(host.Start());
        EXPECT_EQ(host.Item().cyp, qRound(30 * c.factor));
        EXPECT_EQ(host.size(), QSize(qRound(240 * c.factor), qRound(30 * c.factor)));
        ASSERT_NE(host.ItemWindow(), nullptr);
        EXPECT_EQ(host.ItemWindow()->accessibleName(), QStringLiteral("Vorlesen: an"));

        const QImage strip = host.Render();
        EXPECT_EQ(BookAt(strip, c.factor), Book::Blue);
        EXPECT_TRUE(IsYellow(PixelAt(strip, qRound(10 * c.factor), qRound(10 * c.factor))));
        // The book is its image of that size, unscaled: every opaque pixel as in the file.
        const char *source = std::getenv("NARREL_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        const QImage book
            = QImage(QString::fromUtf8(source) + QStringLiteral("/resources/today/109_%1.png").arg(c.iconSize))
                  .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(book.width(), c.iconSize);
        const QPoint at(qRound(22 * c.factor), qRound(2 * c.factor));
        int opaque = 0, same = 0;
        for (int y = 0; y < book.height(); ++y) {
            for (int x = 0; x < book.width(); ++x) {
                if (qAlpha(book.pixel(x, y)) != 255)
                    continue;
                ++opaque;
                same += (strip.pixel(at + QPoint(x, y)) | 0xFF000000u) == book.pixel(x, y);
            }
        }
        EXPECT_GT(opaque, c.iconSize * c.iconSize / 4);
        EXPECT_EQ(same, opaque);
        SaveShot(strip, std::string("today-strip-scale-") + c.scale + ".png");
        StopDevicePrograms();
    }
}

TEST_F(TodayHostTest, TapsOnTheStripReachTheItem)
{
    SaveReadingOn(true);
    CTodayHost host;
    ASSERT_TRUE(host.Start());
    QWidget *item = host.ItemWindow();
    ASSERT_NE(item, nullptr);
    for (int tap = 0; tap < 2; ++tap) {
        QMouseEvent press(
            QEvent::MouseButtonPress, QPointF(30, 10), QPointF(30, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(
            QEvent::MouseButtonRelease, QPointF(30, 10), QPointF(30, 10), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(item, &press);
        QApplication::sendEvent(item, &release);
    }
    EXPECT_EQ(Starts(device, "Narrel_Config", 2).size(), 2u);
}

TEST_F(TodayHostTest, TheInstallersReloadRequestAsksForTheItemAgain)
{
    SaveReadingOn(true);
    CTodayHost host;
    ASSERT_TRUE(host.Start());
    QSignalSpy reload(&host, &CTodayHost::reloadRequested);
    // Another settings change is not the reload request.
    EXPECT_EQ(platform::Broadcast({ WM_WININICHANGE, 0, 0 }), 1);
    Spin(300);
    EXPECT_EQ(reload.count(), 0);
    EXPECT_EQ(platform::Broadcast({ WM_WININICHANGE, TodayReloadWParam, 0 }), 1);
    EXPECT_TRUE(reload.wait(5000));
    EXPECT_EQ(reload.count(), 1);
}

TEST_F(TodayHostTest, WithoutTheItemLibraryTheStripStaysEmptyAndListens)
{
    fs::remove(device.Host(std::string(kHome) + "narrel_today.so"));
    CTodayHost host;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(host.Start());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no item library"), std::string::npos);
    EXPECT_EQ(host.ItemWindow(), nullptr);
    EXPECT_TRUE(host.isVisible());
    QSignalSpy reload(&host, &CTodayHost::reloadRequested);
    platform::Broadcast({ WM_WININICHANGE, TodayReloadWParam, 0 });
    EXPECT_TRUE(reload.wait(5000));
}

TEST_F(TodayHostTest, WhileTheMonitorsMessageBoxIsOpenNoFurtherQueryStacksAnother)
{
    // Real message boxes on the offscreen platform; a person closes each after 500 ms.
    setenv("NARREL_HEADLESS", "0", 1);
    SaveReadingOn(true);
    fs::remove(device.Host(std::string(kHome) + "Narrel_Monitor"));
    int shown = 0;
    int mostAtOnce = 0;
    QTimer person;
    QElapsedTimer open;
    person.setInterval(50);
    QObject::connect(&person, &QTimer::timeout, [&] {
        int boxes = 0;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible())
                continue;
            ++boxes;
            if (!box->property("seen").toBool()) {
                box->setProperty("seen", true);
                EXPECT_EQ(box->text(), QStringLiteral("Narrel-Monitor konnte nicht gestartet werden."));
                EXPECT_EQ(box->windowTitle(), QStringLiteral("Fehler"));
                ++shown;
                open.start();
            } else if (open.elapsed() > 500) {
                box->accept();
            }
        }
        mostAtOnce = std::max(mostAtOnce, boxes);
    });
    person.start();
    CTodayHost host;
    host.Start(); // the first box comes from the initialisation
    Spin(1600);
    // Five refresh periods pass under each open box, yet only one box is ever open.
    EXPECT_EQ(mostAtOnce, 1);
    EXPECT_GE(shown, 2);
    // Once the monitor can be started, the boxes stop.
    InstallStandIn(device, "Narrel_Monitor");
    Spin(1200);
    const int after = shown;
    Spin(500);
    EXPECT_EQ(shown, after);
    EXPECT_EQ(Starts(device, "Narrel_Monitor", 1).size(), 1u);
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
