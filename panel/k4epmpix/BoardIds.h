// The boards (values of DeviceID) whose pages and rules differ from the others: the one spelling
// of each for the sheet and the pages.
#pragma once

inline constexpr char kBoardMultiMasterCable[] = "*KVRB110"; // PPI multi-master cable
inline constexpr char kBoardRemoteAdapter[] = "*KVRB111";    // PC/QS adapter, remote
inline constexpr char kBoardPpiCard[] = "*KVRB112";          // PPI card
inline constexpr char kBoardPcAdapter[] = "*KVRB140";        // PC adapter
inline constexpr char kBoardPpiCable[] = "*KVRB141";         // PC/PPI cable
inline constexpr char kBoardPpiCableModem[] = "*KVRB142";    // PC/PPI cable with modem support
