// The serial port choice of a logical device and the driver name that follows it.
#include "panel/k4epmpix/k4CmbBoxComPort.h"

#include <cctype>
#include <string>
#include <vector>

#include "__src/k4string32x.h"
#include "panel/k4epmpix/k4ParamEntry.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "trace/K4otrc.h"

namespace {

// Fills a box with the computer's serial ports and keeps the communication driver's device name in
// step with the stored port. Read takes the port list apart with PortChoice, adds an entry
// "number/text" for each element that passes, and leaves the selection to ReadValue. ReadValue may
// select a substitute for a missing port, yet the store keeps its old value until Write runs.
// Write stores the number first, because WriteDriverName reads it back to find the matching kernel
// device.
constexpr int kPortTypeSerial = 0;
constexpr const char* kElementSeparator = ",";
constexpr const char* kComPrefix = "COM";
constexpr const char* kSerialPrefix = "Serial";
constexpr char kMarkerUnusable = '*';
constexpr char kMarkerUart = '#';

// False for an empty string, so that a bare "COM" is refused just like "COM1a".
bool AllDigits(const CString& s) {
    if (s.IsEmpty())
        return false;
    for (int i = 0; i < s.GetLength(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

std::vector<std::string> PortList() {
    std::vector<std::string> list;
    const K4STATUS nStatus = GetPortList(list, kPortTypeSerial);
    if (nStatus != 0) {
        K4TRACE(TRC_ANOMALY, "PortList: ", "Portliste nicht lesbar (%d)", nStatus);
        // Drops what a failed call may have left; callers then see the same empty list as on a
        // computer without ports.
        list.clear();
    }
    return list;
}

} // namespace

namespace k4port {

bool PortChoice(const CString& sElement, CString& sNumber, CString& sEntry, bool& bStarred) {
    CString sRest = sElement;
    // Takes the name off the front and leaves the display part: "COM1,#ttyS0 (serial port)" gives
    // "COM1" and "#ttyS0 (serial port)".
    const CString sName = sFirstFromSeperatedListOneOf(&sRest, kElementSeparator);
    bStarred = !sRest.IsEmpty() && sRest[0] == kMarkerUnusable;
    // Either marker is carried into the item's text; "*" also sets bStarred, by which ReadValue
    // passes over the port.
    const CString sMarker = !sRest.IsEmpty() && (sRest[0] == kMarkerUnusable || sRest[0] == kMarkerUart)
                                ? CString(sRest[0])
                                : CString();
    const int nComLength = static_cast<int>(std::char_traits<char>::length(kComPrefix));
    const int nSerialLength = static_cast<int>(std::char_traits<char>::length(kSerialPrefix));
    if (sName.Left(nComLength).CompareNoCase(kComPrefix) == 0) {
        sNumber = sName.Mid(nComLength);
        sEntry = sNumber + k4param::kEntrySeparator + sMarker + sName;
    } else if (sName.Left(nSerialLength).CompareNoCase(kSerialPrefix) == 0) {
        sNumber = sName.Mid(nSerialLength);
        sEntry = sNumber + k4param::kEntrySeparator + sMarker + sNumber;
    } else {
        return false;
    }
    // The outputs are already filled when this gives false, so callers use them only after true.
    return AllDigits(sNumber);
}

CString InterfaceName(const CString& sValueName) {
    const int nPrefixLength = static_cast<int>(std::char_traits<char>::length(kDevicePrefix));
    if (sValueName.Left(nPrefixLength).CompareNoCase(kDevicePrefix) == 0)
        return sValueName;
    return CString(kDevicePrefix) + sValueName;
}

} // namespace k4port

CString CParamComboBoxComPort::Read(CString sLogDevice, CString sParamName) {
    K4TRACE(TRC_START, "Read: ", ">> start: Gerät '%s' Parameter '%s'", sLogDevice.GetString(),
            sParamName.GetString());
    m_sLogDevice = sLogDevice;
    m_sParamName = sParamName;
    Clear();
    for (const std::string& sElement : PortList()) {
        CString sNumber, sEntry;
        bool bStarred = false;
        if (k4port::PortChoice(CString(sElement), sNumber, sEntry, bStarred)) {
            AddEntry(sEntry);
        } else {
            K4TRACE(TRC_INFO, "Read: ", "Portlisteneintrag '%s' ist kein Port, ausgelassen",
                    sElement.c_str());
        }
    }
    const CString sValue = ReadValue();
    K4TRACE(TRC_RETURN, "Read: ", "<< return: %d Ports, Wert '%s'", GetCount(), sValue.GetString());
    return sValue;
}

CString CParamComboBoxComPort::ReadValue() {
    const CString sValue = k4param::ReadValue(m_sLogDevice, m_sParamName);
    // Whatever the box shows for a port the computer lacks stands in for it: the stored port stays
    // until the user chooses another.
    struct RememberOnReturn {
        CParamComboBoxComPort& box;
        const CString& sStored;
        ~RememberOnReturn() { box.Remember(sStored); }
    } remember{*this, sValue};
    if (SelectValue(sValue) >= 0)
        return sValue;
    // A stored port the computer does not have: the first one that can be used instead, never a
    // port this user cannot open.
    for (const std::string& sElement : PortList()) {
        CString sNumber, sEntry;
        bool bStarred = false;
        if (!k4port::PortChoice(CString(sElement), sNumber, sEntry, bStarred) || bStarred)
            continue;
        if (SelectValue(sNumber) >= 0) {
            K4TRACE(TRC_INFO, "ReadValue: ", "Port '%s' fehlt, '%s' gewählt", sValue.GetString(),
                    sNumber.GetString());
            return sValue;
        }
    }
    if (GetCount() > 0) {
        K4TRACE(TRC_INFO, "ReadValue: ", "Port '%s' fehlt, erster Eintrag gewählt", sValue.GetString());
        SetCurSel(0);
    }
    return sValue;
}

BOOL CParamComboBoxComPort::Write() {
    K4TRACE(TRC_START, "Write: ", ">> start: Parameter '%s'", m_sParamName.GetString());
    // The driver name follows the port: a port that was not written keeps its name too.
    const BOOL bWritten = CParamComboBox::Write();
    if (bWritten)
        WriteDriverName();
    K4TRACE(TRC_RETURN, "Write: ", "<< return: %s", bWritten ? "geschrieben" : "unverändert");
    return bWritten;
}

void CParamComboBoxComPort::WriteDriverName() {
    // Rebuilds the port name from the stored number: "3" becomes "COM3", which is compared with
    // the data of the device map's values.
    const CString sPort = CString(kComPrefix) + k4param::ReadValue(m_sLogDevice, m_sParamName);
    bool bFound = false;
    for (unsigned long nIndex = 0;; ++nIndex) {
        std::string sName, sData;
        if (K4RegEnumValue(k4port::kSerialCommKey, nIndex, sName, sData) != 0)
            break;
        if (sPort.CompareNoCase(sData.c_str()) != 0)
            continue;
        // The loop goes on after a match, so with several matches the last one stays stored.
        bFound = true;
        const CString sInterface = k4port::InterfaceName(CString(sName));
        k4param::WriteIfDifferent(m_sLogDevice, k4port::kComDriverNameParam, sInterface);
        K4TRACE(TRC_INFO, "WriteDriverName: ", "'%s' ist '%s'", sPort.GetString(), sInterface.GetString());
    }
    if (!bFound)
        K4TRACE(TRC_INFO, "WriteDriverName: ", "'%s' nicht in der Schnittstellenliste, '%s' unverändert",
                sPort.GetString(), k4port::kComDriverNameParam);
}
