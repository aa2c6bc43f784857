// The library's thirteen entry points as the host declares them, and the names it
// resolves them by. Plain C++: the Qt values they take are only named here, so a
// program can resolve them before it has bound any Qt.
#pragma once

#include <cstdint>

class QByteArray;
template <typename T>
class QList;
struct VarRecord;

namespace loader {

// The host passes its records by address and reads the results through its own
// declarations (interface/host_records.h): ComInfo in, ResultRecord and FrameRecord
// out.
using SetComInfoFn = void (*)(void *);
using FlashLocalRegisterFn = void (*)(std::uint8_t *, std::uint16_t *, std::int32_t);
using RegistCallBackFuncIntfFn = void (*)(void *, void *);
using DataComFn = void *(*)(const QByteArray *, std::int32_t);
using ComCommunicationFn = void *(*)();
using GetRegisterDataFn = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, QByteArray *,
                                           std::int32_t);
using ReCreatReadVarListFn = std::int32_t (*)(QList<VarRecord> *);
using NoArgFn = std::int32_t (*)();

// In the order of kEntryPointNames.
struct EntryPoints {
    SetComInfoFn SetComInfo = nullptr;
    FlashLocalRegisterFn FlashLocalRegister = nullptr;
    RegistCallBackFuncIntfFn RegistCallBackFuncIntf = nullptr;
    DataComFn DataCom = nullptr;
    ComCommunicationFn ComCommunication = nullptr;
    GetRegisterDataFn GetRegisterData = nullptr;
    NoArgFn SetRegisterData = nullptr;
    ReCreatReadVarListFn ReCreatReadVarList = nullptr;
    NoArgFn AddListReadVar = nullptr;
    NoArgFn AddListWriteVar = nullptr;
    NoArgFn AddListOnceReadVar = nullptr;
    NoArgFn PLCAddressChangeIntef = nullptr;
    NoArgFn QueryFinishFlag = nullptr;
};

const int kEntryPointCount = 13;
extern const char *const kEntryPointNames[kEntryPointCount];

// The exported constructor, by its GCC name, as a plain function pointer. On 32-bit
// Windows a member function takes `this` in a register (thiscall), elsewhere as its
// first argument.
const char *const kConstructorName = "_ZN8QuorvaneC1Ev";
#if defined(_WIN32) && defined(__i386__)
using ConstructorFn = void(__attribute__((thiscall)) *)(void *);
#else
using ConstructorFn = void (*)(void *);
#endif

} // namespace loader
