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

// The path of the chip's map in the first of folders that has one; empty when none has. A
// link of the map's name that leads nowhere (its target missing, or a loop of links) is passed
// over; passedOver, when given, gets a text for each such link.
std::string FindRegisterMap(uint16_t chipId, const std::vector<std::string>& folders,
                            std::vector<std::string>* passedOver = nullptr);

// "Register map PATH refused, line N: REASON", the line left out for a file that did not open.
std::string MapRefusalText(const std::string& path, const RegMapError& error);

// Finds and reads the chip's map. A refused file, and a link passed over, is logged as an
// error line through log (the caller goes on without names, or with the next map found);
// nullptr when no map is read.
std::shared_ptr<const RegMap> LoadChipMap(uint16_t chipId, const std::vector<std::string>& folders,
                                          LogRoute* log);
