// The serial ports the Linux tools list (--list-ports, and after "no such port"), from
// a made-up /dev and /sys under a directory of the test's own: each case lays out the
// files and links a machine has and names the ports that must be listed, in order.

#include "tools/line/port_list.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Entry {
    std::string path;    // under the root
    std::string linkTo;  // a symbolic link to this, or (empty) a file
    std::string text = "";
};
Entry device(const std::string &name) { return {"dev/" + name, ""}; }
Entry uart(const std::string &name, const std::string &type) { return {"sys/class/tty/" + name + "/type", "", type + "\n"}; }
Entry byId(const std::string &name, const std::string &target) { return {"dev/serial/by-id/" + name, target}; }

struct PortCase {
    const char *name;
    std::vector<Entry> machine;
    std::vector<std::string> listed;  // "name" or "name (detail)"
};

const PortCase kCases[] = {
    {"none", {}, {}},
    // ttyS0..ttyS31 exist with or without a UART; sysfs gives 0 for none.
    {"only_the_tty_s_with_a_uart",
     {device("ttyS0"), uart("ttyS0", "4"), device("ttyS1"), uart("ttyS1", "0"), device("ttyS2"), device("ttyS3"),
      uart("ttyS3", "oops")},
     {"/dev/ttyS0"}},
    {"adapters_in_reading_order",
     {device("ttyUSB10"), device("ttyUSB2"), device("ttyUSB0"), device("ttyACM0"), device("ttyS10"), uart("ttyS10", "4"),
      device("ttyS9"), uart("ttyS9", "4")},
     {"/dev/ttyACM0", "/dev/ttyS9", "/dev/ttyS10", "/dev/ttyUSB0", "/dev/ttyUSB2", "/dev/ttyUSB10"}},
    // An adapter's by-id link names it once, beside its device.
    {"by_id_beside_its_device",
     {device("ttyUSB0"), device("ttyUSB1"), byId("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "../../ttyUSB1")},
     {"/dev/ttyUSB0", "/dev/ttyUSB1 (/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0)"}},
    // A by-id link to a device of another driver's name is a port too; a link whose
    // device went is none.
    {"by_id_of_another_driver", {device("ttyXRUSB0"), byId("usb-Exar_XR21V1410-if00", "../../ttyXRUSB0")},
     {"/dev/ttyXRUSB0 (/dev/serial/by-id/usb-Exar_XR21V1410-if00)"}},
    {"by_id_dangling", {byId("usb-gone-if00-port0", "../../ttyUSB5")}, {}},
    // Terminals that are no serial ports.
    {"other_terminals", {device("tty0"), device("tty12"), device("ttyprintk"), device("console"), device("ptmx")}, {}},
};

class PortList : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortList, Listed)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const Entry &e : GetParam().machine) {
        const QString path = root.path() + "/" + QString::fromStdString(e.path);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        if (!e.linkTo.empty()) {
            ASSERT_TRUE(QFile::link(QString::fromStdString(e.linkTo), path)) << e.path;
            continue;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << e.path;
        file.write(e.text.data(), qint64(e.text.size()));
    }
    std::vector<std::string> listed;
    for (const tools::SerialPort &port : tools::serialPortsUnder(root.path())) {
        const QString text = port.detail.isEmpty() ? port.name : port.name + " (" + port.detail + ")";
        listed.push_back(text.toStdString());
    }
    EXPECT_EQ(listed, GetParam().listed);
}

INSTANTIATE_TEST_SUITE_P(Table, PortList, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
