/*
 * Ejects the machine's USB disks on a background thread. usbDiskNumbers walks the drive letters
 * and collects the disk numbers of those on the USB bus, diskDevices turns these numbers into
 * device instances, and eject asks the system to release the parent of one instance. The disk
 * number is the link between the two halves, since both a volume and a disk interface can be asked
 * for it. EjectJob runs this chain and presents it as a child process whose exit code is 0 or 1.
 */
#include "platform/win32/usb_eject.h"

#include <windows.h>

#include <cfgmgr32.h>
#include <devguid.h>
#include <initguid.h>
#include <ntddstor.h>
#include <setupapi.h>
#include <winioctl.h>

#include <future>
#include <set>
#include <string>
#include <vector>

namespace qhkj::platform::win32 {

namespace {

// The number of the disk that a drive or disk diskInterface opened here lies on; nullopt when it
// cannot be asked.
std::optional<DWORD> diskNumber(HANDLE device) {
    STORAGE_DEVICE_NUMBER number{};
    DWORD returned = 0;
    if (!::DeviceIoControl(device, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &returned,
                           nullptr))
        return std::nullopt;
    return number.DeviceNumber;
}

// False also when the query fails, so a device that cannot name its bus is left alone. The buffer
// holds only the fixed part of the descriptor, which is where BusType lies.
bool onUsbBus(HANDLE device) {
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    STORAGE_DEVICE_DESCRIPTOR descriptor{};
    DWORD returned = 0;
    if (!::DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &descriptor, sizeof descriptor,
                           &returned, nullptr))
        return false;
    return descriptor.BusType == BusTypeUsb;
}

// Access 0 is enough for the two queries made here, and opens volumes that an ordinary user may
// not read.
HANDLE openForQuery(const std::wstring& name) {
    return ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Disk numbers of the drive letters on the USB bus.
std::set<DWORD> usbDiskNumbers() {
    // A set, because several letters can lie on one disk: E: and F: on disk 2 give a single 2.
    std::set<DWORD> numbers;
    const DWORD drives = ::GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if (!(drives & (1u << letter))) continue;
        const std::wstring root = std::wstring(1, static_cast<wchar_t>(L'A' + letter)) + L":\\";
        const UINT type = ::GetDriveTypeW(root.c_str());
        // External hard disks report as fixed, so both types pass here and the bus decides.
        if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED) continue;
        const HANDLE volume = openForQuery(L"\\\\.\\" + root.substr(0, 2));
        if (volume == INVALID_HANDLE_VALUE) continue;
        if (onUsbBus(volume))
            if (auto number = diskNumber(volume)) numbers.insert(*number);
        ::CloseHandle(volume);
    }
    return numbers;
}

// The device instances of the disks with these numbers.
std::vector<DEVINST> diskDevices(const std::set<DWORD>& numbers) {
    std::vector<DEVINST> devices;
    const HDEVINFO set =
        ::SetupDiGetClassDevsW(&GUID_DEVINTERFACE_DISK, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return devices;
    SP_DEVICE_INTERFACE_DATA diskInterface{};
    diskInterface.cbSize = sizeof diskInterface;
    for (DWORD index = 0; ::SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_DISK, index, &diskInterface);
         ++index) {
        // The first detail call is expected to fail and only reports the size needed; size stays 0
        // when it cannot.
        DWORD size = 0;
        ::SetupDiGetDeviceInterfaceDetailW(set, &diskInterface, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
        std::vector<BYTE> buffer(size);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        // The size of the fixed structure, not of the buffer: the call checks it and refuses
        // others.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        // Besides the path, this fills info with the device instance that owns the interface, the
        // one eject starts from.
        if (!::SetupDiGetDeviceInterfaceDetailW(set, &diskInterface, detail, size, nullptr, &info)) continue;
        const HANDLE disk = openForQuery(detail->DevicePath);
        if (disk == INVALID_HANDLE_VALUE) continue;
        const auto number = diskNumber(disk);
        ::CloseHandle(disk);
        if (number && numbers.count(*number)) devices.push_back(info.DevInst);
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return devices;
}

// Ejects the USB device that holds the disk: the disk itself cannot be ejected, its parent can.
bool eject(DEVINST disk) {
    DEVINST parent = 0;
    if (::CM_Get_Parent(&parent, disk, 0) != CR_SUCCESS) return false;
    // A program that still has a file open vetoes; it may close it a moment later.
    for (int attempt = 0; attempt < 3; ++attempt) {
        PNP_VETO_TYPE veto = PNP_VetoTypeUnknown;
        wchar_t vetoName[MAX_PATH] = {};
        // Both the return code and the veto are checked before the device counts as ejected.
        // Passing a name buffer keeps the system from showing a message of its own.
        if (::CM_Request_Device_EjectW(parent, &veto, vetoName, MAX_PATH, 0) == CR_SUCCESS &&
            veto == PNP_VetoTypeUnknown)
            return true;
        ::Sleep(500);
    }
    return false;
}

class EjectJob final : public ChildProcess {
public:
    EjectJob()
        : m_result(std::async(std::launch::async, [] {
              bool all = true;
              // In the loop eject stands before all, so one refusal lowers the result but the
              // remaining disks are still tried.
              for (DEVINST disk : diskDevices(usbDiskNumbers()))
                  all = eject(disk) && all;
              return all ? 0 : 1;
          })) {}
    // Waits for the job: the thread must not outlive what it uses.
    ~EjectJob() override {
        if (m_result.valid()) m_result.wait();
    }
    // A future gives its result once and is invalid afterwards; m_code keeps the answer for later
    // calls.
    int wait() override { return m_result.valid() ? (m_code = m_result.get()) : m_code; }
    // After wait() has taken the result the future is invalid, which counts as finished; before
    // that a wait of zero seconds only polls.
    bool hasFinished() override {
        return !m_result.valid() || m_result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

private:
    std::future<int> m_result;
    int m_code = 0;
};

} // namespace

std::unique_ptr<ChildProcess> startUsbEject() {
    return std::make_unique<EjectJob>();
}

} // namespace qhkj::platform::win32
