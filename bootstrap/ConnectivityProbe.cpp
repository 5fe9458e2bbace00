// The WinINet connectivity probe of the fatal errors.
#include "bootstrap/ConnectivityProbe.h"

namespace {

// Picks the code a fatal error shows by trying two addresses over one WinINet session. The maker's
// address comes first and an answer ends the check, so the public address is tried only after that
// fails. Both addresses sit in function-local statics that the setter overwrites, so a replacement
// counts only for probes made after it.
#define ZOR_WIDEN2(text) L##text
// The second level expands the argument first; a direct L##text would paste L onto the macro's
// name.
#define ZOR_WIDEN(text) ZOR_WIDEN2(text)

const wchar_t kProbeAgent[] = L"ZARirav";

std::wstring& MakerProbeAddress()
{
    static std::wstring address(ZOR_WIDEN(ZOR_PROBE_MAKER_URL));
    return address;
}

std::wstring& PublicProbeAddress()
{
    static std::wstring address(ZOR_WIDEN(ZOR_PROBE_PUBLIC_URL));
    return address;
}

// True when the address answers; the request handle is closed at once.
bool AddressAnswers(HINTERNET session, const std::wstring& address)
{
    ScopedInternetHandle request(InternetOpenUrlW(session, address.c_str(), nullptr, 0, 0, 0));
    return request.IsValid();
}

}  // namespace

ConnectivityProbeResult ProbeConnectivity(int raisedCode)
{
    // Starts at 15, so a session that cannot be opened also reports no internet.
    ConnectivityProbeResult result{kErrorNoInternet, ScopedInternetHandle(InternetOpenW(
                                                         kProbeAgent, INTERNET_OPEN_TYPE_PRECONFIG,
                                                         nullptr, nullptr, 0))};
    if (!result.session.IsValid()) {
        return result;
    }
    if (AddressAnswers(result.session.Get(), MakerProbeAddress())) {
        result.shownCode = raisedCode;
    } else if (AddressAnswers(result.session.Get(), PublicProbeAddress())) {
        result.shownCode = kErrorNoMakerServer;
    }
    return result;
}

void SetConnectivityProbeAddresses(const std::wstring& makerSite, const std::wstring& publicSite)
{
    MakerProbeAddress() = makerSite;
    PublicProbeAddress() = publicSite;
}
