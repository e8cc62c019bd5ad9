// main() of the tests that need a widget application: one QApplication for all
// cases (offscreen unless the test command gives a display).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
