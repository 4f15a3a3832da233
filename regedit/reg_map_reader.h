#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "regedit/reg_map.h"

class LogRoute;

// Register map files: the CMSIS-SVD subset of 8-bit registers at byte offsets, one file per
// chip ID ("PV9142.svd"). The interface is free of Qt; the XML is read with QtCore's stream
// reader, so only builds with Qt have this library (pvregeditmap).

// Reads and checks a whole file into map. False with the line and the reason when the file
// cannot be read (line 0), is not well-formed XML, or describes registers the map cannot hold;
// map is then left empty. Elements outside the subset are skipped; ones that would change what
// the subset means (derivedFrom, clusters) refuse the file.
bool ReadRegisterMap(const std::string& path, RegMap* map, RegMapError* error);

// "PV%04X.svd" of the chip ID.
std::string RegisterMapFileName(uint16_t chipId);

// Where a chip's map is looked for, first found wins: the working folder, where PVTool.ini is
// (a user's own map), then the maps installed with the program, "../share/pvtool/maps" from
// the executable's folder (which a build tree holds too).
std::vector<std::string> DefaultMapFolders();

// The path of the chip's map in the first of folders that has one; empty when none has.
std::string FindRegisterMap(uint16_t chipId, const std::vector<std::string>& folders);

// "Register map PATH refused, line N: REASON", the line left out for a file that did not open.
std::string MapRefusalText(const std::string& path, const RegMapError& error);

// Finds and reads the chip's map. A refused file is logged as an error line through log (the
// caller goes on without names); nullptr then, and when there is no map.
std::shared_ptr<const RegMap> LoadChipMap(uint16_t chipId, const std::vector<std::string>& folders,
                                          LogRoute* log);
