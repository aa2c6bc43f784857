#include "loader.h"

namespace loader {

const char *const kEntryPointNames[kEntryPointCount] = {
    "SetComInfo",     "FlashLocalRegister", "RegistCallBackFuncIntf", "DataCom",
    "ComCommunication", "GetRegisterData",  "SetRegisterData",        "ReCreatReadVarList",
    "AddListReadVar", "AddListWriteVar",    "AddListOnceReadVar",     "PLCAddressChangeIntef",
    "QueryFinishFlag"};

namespace {

template <typename Fn>
void resolve(void *handle, Fn &slot, int index, std::vector<std::string> &missing)
{
    void *address = symbol(handle, kEntryPointNames[index]);
    if (!address)
        missing.push_back(kEntryPointNames[index]);
    slot = reinterpret_cast<Fn>(address);
}

} // namespace

Library::Library(const std::string &path, Mode mode)
{
    handle_ = open(path, mode, &failure_);
    if (!handle_)
        return;
    int i = 0;
    resolve(handle_, api.SetComInfo, i++, missing_);
    resolve(handle_, api.FlashLocalRegister, i++, missing_);
    resolve(handle_, api.RegistCallBackFuncIntf, i++, missing_);
    resolve(handle_, api.DataCom, i++, missing_);
    resolve(handle_, api.ComCommunication, i++, missing_);
    resolve(handle_, api.GetRegisterData, i++, missing_);
    resolve(handle_, api.SetRegisterData, i++, missing_);
    resolve(handle_, api.ReCreatReadVarList, i++, missing_);
    resolve(handle_, api.AddListReadVar, i++, missing_);
    resolve(handle_, api.AddListWriteVar, i++, missing_);
    resolve(handle_, api.AddListOnceReadVar, i++, missing_);
    resolve(handle_, api.PLCAddressChangeIntef, i++, missing_);
    resolve(handle_, api.QueryFinishFlag, i++, missing_);
}

Library::~Library()
{
    close();
}

void Library::close()
{
    if (handle_)
        loader::close(handle_);
    handle_ = nullptr;
    api = EntryPoints();
}

void *Library::symbol(const char *name) const
{
    return handle_ ? loader::symbol(handle_, name) : nullptr;
}

std::string besideProgram(const std::string &fileName)
{
    const std::string path = programPath();
    return path.substr(0, path.find_last_of("\\/") + 1) + fileName;
}

} // namespace loader
