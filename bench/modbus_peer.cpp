// libmodbus answering the nearest Modbus equivalent of "RTV1": a read of one holding
// register, in RTU framing, with its reply written to /dev/null.

#include "bench.h"
#include "free_write.h"

#include <modbus.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace bench {

namespace {

const int kSlave = 17;
const int kRegister = 2;        // the register that holds the value
const std::uint16_t kValue = 253;
const int kRegisterCount = 32;

// CRC-16/MODBUS: reflected polynomial 0xA001, initial value 0xFFFF, sent low byte first.
std::uint16_t crc16(const std::uint8_t *bytes, std::size_t count)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ 0xA001) : std::uint16_t(crc >> 1);
    }
    return crc;
}

template <std::size_t N>
std::array<std::uint8_t, N + 2> withCrc(const std::array<std::uint8_t, N> &body)
{
    std::array<std::uint8_t, N + 2> frame{};
    std::memcpy(frame.data(), body.data(), N);
    const std::uint16_t crc = crc16(body.data(), N);
    frame[N] = std::uint8_t(crc & 0xFF);
    frame[N + 1] = std::uint8_t(crc >> 8);
    return frame;
}

// Slave, function 0x03 (read holding registers), address, quantity 1.
const auto kRequest = withCrc<6>({{kSlave, 0x03, 0x00, kRegister, 0x00, 0x01}});
// Slave, function, byte count 2, the register's value high byte first.
const auto kReply = withCrc<5>({{kSlave, 0x03, 0x02, kValue >> 8, kValue & 0xFF}});

modbus_t *context;      // writes to /dev/null
modbus_t *freeContext;  // writes to the descriptor whose writes cost nothing
modbus_mapping_t *mapping;

// libmodbus's reply, caught in a pipe before it is timed into /dev/null.
bool repliesAsExpected(std::string *error)
{
    int ends[2];
    if (::pipe(ends) != 0) {
        *error = "cannot make a pipe";
        return false;
    }
    modbus_set_socket(context, ends[1]);
    const int rc = modbus_reply(context, kRequest.data(), int(kRequest.size()), mapping);
    std::uint8_t got[64];
    const ssize_t n = rc > 0 ? ::read(ends[0], got, sizeof got) : 0;
    ::close(ends[0]);
    ::close(ends[1]);
    if (rc != int(kReply.size()) || n != ssize_t(kReply.size()) || std::memcmp(got, kReply.data(), kReply.size()) != 0) {
        *error = "modbus_reply did not answer the one-register read with its value";
        return false;
    }
    return true;
}

} // namespace

bool modbusReplyWithWrite()
{
    return modbus_reply(context, kRequest.data(), int(kRequest.size()), mapping) == int(kReply.size());
}

bool modbusReplyFreeWrite()
{
    return modbus_reply(freeContext, kRequest.data(), int(kRequest.size()), mapping) == int(kReply.size());
}

bool addModbusPeer(std::string *error)
{
    static const std::uint8_t kCheck[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    if (crc16(kCheck, sizeof kCheck) != 0x4B37) {
        *error = "CRC-16/MODBUS of \"123456789\" is not 0x4B37";
        return false;
    }
    // The device is never opened: the context writes to the descriptor set below.
    context = modbus_new_rtu("/dev/quorvane-bench-none", 19200, 'N', 8, 1);
    mapping = modbus_mapping_new(0, 0, kRegisterCount, 0);
    if (!context || !mapping || modbus_set_slave(context, kSlave) != 0) {
        *error = "cannot set up the libmodbus RTU context";
        return false;
    }
    mapping->tab_registers[kRegister] = kValue;
    if (!repliesAsExpected(error))
        return false;
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0) {
        *error = "cannot open /dev/null";
        return false;
    }
    modbus_set_socket(context, devNull);

    // The same context once more, for the rows that leave the write out: its one
    // write() per reply must reach the free descriptor, or those rows time the system.
    freeContext = modbus_new_rtu("/dev/quorvane-bench-none", 19200, 'N', 8, 1);
    if (!freeContext || modbus_set_slave(freeContext, kSlave) != 0 || freeWriteDescriptor() < 0) {
        *error = "cannot set up the second libmodbus RTU context";
        return false;
    }
    modbus_set_socket(freeContext, freeWriteDescriptor());
    const std::uint64_t writesBefore = freeWrites();
    if (!modbusReplyFreeWrite() || freeWrites() != writesBefore + 1) {
        *error = "libmodbus's write() does not reach the benchmark's own write()";
        return false;
    }

    add("libmodbus/modbus_reply+write/read_1_register",
        "libmodbus modbus_reply, RTU read of 1 register, write(2) to /dev/null", Path::PeerWithWrite,
        [](benchmark::State &state) {
            long failures = 0;
            measure(state, [&] {
                if (!modbusReplyWithWrite())
                    ++failures;
            });
            if (failures)
                state.SkipWithError("modbus_reply failed");
        });
    return true;
}

} // namespace bench
