/*
 * Gives access to the spooler's printers and to the user's default printer. Listing and reading
 * the default both repeat a call with more room until the answer fits, and return UTF-8 text.
 * Setting the default and telling other programs about it are separate calls, so a caller who
 * wants both makes both.
 */
#include "platform/system_error_text.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_platform.h"

#include <windows.h>

#include <winspool.h>

#include <system_error>
#include <vector>

namespace qhkj::platform::win32 {

namespace {

class SpoolerPrinters final : public Printers {
public:
    std::vector<std::string> printerNames() override {
        const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
        DWORD needed = 0;
        DWORD count = 0;
        std::vector<std::string> names;
        // A printer added between the two calls needs more room; ask again then.
        for (int attempt = 0; attempt < 4; ++attempt) {
            ::EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
            // No room needed means no printers, or a call that failed before it could count; both
            // give an empty list.
            if (needed == 0) return names;
            std::vector<BYTE> buffer(needed);
            if (::EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &count)) {
                // The names lie in the same buffer behind the structures, so they are copied out
                // before it goes.
                const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
                for (DWORD i = 0; i < count; ++i)
                    if (info[i].pPrinterName) names.push_back(narrow(info[i].pPrinterName));
                return names;
            }
            // Only lack of room is worth another attempt; after other errors the list is empty.
            if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return names;
        }
        return names;
    }

    std::string defaultPrinterDevice() override {
        std::vector<wchar_t> buffer(1024);
        for (;;) {
            const DWORD length =
                ::GetProfileStringW(L"windows", L"device", L"", buffer.data(), static_cast<DWORD>(buffer.size()));
            // A cut-off text returns the size less one, so 1023 in a buffer of 1024 may be
            // incomplete and is read again with 2048.
            if (length + 1 < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
            buffer.resize(buffer.size() * 2);
        }
    }

    void setDefaultPrinterDevice(const std::string& device) override {
        // The spooler wants the bare name: "Office,winspool,Ne00:" gives "Office". Without a comma
        // find returns npos and the whole text is the name.
        const std::string name = device.substr(0, device.find(','));
        if (!::SetDefaultPrinterW(widen(name).c_str()))
            throw SystemError(std::error_code(static_cast<int>(::GetLastError()), std::system_category()),
                              "无法把 " + name + " 设为默认打印机");
    }

    void broadcastSettingChange(const std::string& section) override {
        // The windows get a pointer to this string, which the call keeps in use until it returns.
        // Each window may take up to 200 milliseconds, so the call can last longer than that in
        // all.
        const std::wstring wide = widen(section);
        // A window that does not answer soon is left to read the setting later.
        DWORD_PTR result = 0;
        ::SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(wide.c_str()),
                              SMTO_ABORTIFHUNG, 200, &result);
    }
};

} // namespace

std::unique_ptr<Printers> makeSpoolerPrinters() {
    return std::make_unique<SpoolerPrinters>();
}

} // namespace qhkj::platform::win32
