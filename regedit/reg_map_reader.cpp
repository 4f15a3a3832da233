#include "regedit/reg_map_reader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <optional>

#include "files/regular_file_reader.h"
#include "link/format_text.h"
#include "ui/log_route.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// What a register or a field takes from the level above it when it does not say.
struct Defaults {
    int size = RegMap::kRegisterBits;
    RegAccess access = RegAccess::ReadWrite;
    std::optional<uint32_t> resetValue;
};

// A <dim> element group as read.
struct DimGroup {
    std::optional<uint32_t> dim;
    uint32_t increment = 0;
    bool haveIncrement = false;
    std::string index;
};

class SvdParser {
public:
    SvdParser(QIODevice* device, RegMap* map) : xml_(device), map_(map) {}

    bool Parse(RegMapError* error) {
        const bool ok = ParseDocument();
        if (xml_.hasError() && error_.reason.empty()) {
            error_.line = static_cast<int>(xml_.lineNumber());
            error_.reason = xml_.errorString().toStdString();
        }
        if (!ok || !error_.reason.empty()) {
            *error = error_;
            return false;
        }
        return true;
    }

private:
    int Line() const { return static_cast<int>(xml_.lineNumber()); }
    bool Is(const char* name) const { return xml_.name() == QLatin1String(name); }

    bool Refuse(int line, std::string reason) {
        if (error_.reason.empty()) {
            error_.line = line;
            error_.reason = std::move(reason);
        }
        return false;
    }

    // The text of a simple element; false when it holds elements (the reader's error).
    bool Text(std::string* text) {
        const QString value = xml_.readElementText();
        if (xml_.hasError()) {
            return false;
        }
        *text = value.simplified().toStdString();
        return true;
    }

    bool Number(uint32_t* value) {
        const int line = Line();
        const std::string element = xml_.name().toString().toStdString();
        std::string text;
        if (!Text(&text)) {
            return false;
        }
        if (!ParseSvdNumber(text, value)) {
            return Refuse(line, "<" + element + "> \"" + text + "\" is not a number");
        }
        return true;
    }

    bool Access(RegAccess* access) {
        const int line = Line();
        std::string text;
        if (!Text(&text)) {
            return false;
        }
        const std::optional<RegAccess> parsed = ParseRegAccess(text);
        if (!parsed) {
            return Refuse(line, "<access> \"" + text +
                                    "\" is not one of read-only, write-only, "
                                    "read-write, writeOnce, read-writeOnce");
        }
        *access = *parsed;
        return true;
    }

    // A child element of the register properties group; *taken false for any other element.
    bool Property(Defaults* defaults, bool* taken) {
        *taken = true;
        uint32_t n = 0;
        if (Is("size")) {
            if (!Number(&n)) {
                return false;
            }
            defaults->size = static_cast<int>(std::min<uint32_t>(n, 0x7FFFFFFF));
            return true;
        }
        if (Is("access")) {
            return Access(&defaults->access);
        }
        if (Is("resetValue")) {
            if (!Number(&n)) {
                return false;
            }
            defaults->resetValue = n;
            return true;
        }
        *taken = false;
        return true;
    }

    bool Dim(DimGroup* dim, bool* taken) {
        *taken = true;
        uint32_t n = 0;
        if (Is("dim")) {
            if (!Number(&n)) {
                return false;
            }
            dim->dim = n;
            return true;
        }
        if (Is("dimIncrement")) {
            if (!Number(&dim->increment)) {
                return false;
            }
            dim->haveIncrement = true;
            return true;
        }
        if (Is("dimIndex")) {
            return Text(&dim->index);
        }
        *taken = false;
        return true;
    }

    bool NoDerivation(const char* what) {
        if (xml_.attributes().hasAttribute(QLatin1String("derivedFrom"))) {
            return Refuse(Line(), std::string("derivedFrom on a <") + what + "> is not read");
        }
        return true;
    }

    // The names of a dim group's elements; one element named as written without a group.
    bool DimNames(const DimGroup& dim, const std::string& name, int line,
                  std::vector<std::string>* indices) {
        if (!dim.dim) {
            indices->assign(1, std::string());
            return true;
        }
        std::string reason;
        if (!ExpandDimIndex(*dim.dim, dim.index, indices, &reason)) {
            return Refuse(line, name + ": " + reason);
        }
        if (name.find("%s") == std::string::npos) {
            return Refuse(line, name + " has a <dim> but no %s in its name");
        }
        if (*dim.dim > 1 && !dim.haveIncrement) {
            return Refuse(line, name + " has a <dim> but no <dimIncrement>");
        }
        return true;
    }

    static std::string Substitute(std::string text, const std::string& index) {
        for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at)) {
            text.replace(at, 2, index);
            at += index.size();
        }
        return text;
    }

    bool ParseDocument() {
        if (!xml_.readNextStartElement()) {
            // The reader's own reason for a file that is empty or not XML.
            return xml_.hasError() ? false : Refuse(Line(), "the file holds no XML element");
        }
        if (!Is("device")) {
            return Refuse(Line(), "the root element is <" + xml_.name().toString().toStdString() +
                                      ">, not <device>");
        }
        Defaults defaults;
        while (xml_.readNextStartElement()) {
            bool taken = false;
            if (Is("name")) {
                if (!Text(&map_->device)) {
                    return false;
                }
            } else if (Is("peripherals")) {
                while (xml_.readNextStartElement()) {
                    if (Is("peripheral")) {
                        if (!Peripheral(defaults)) {
                            return false;
                        }
                    } else {
                        xml_.skipCurrentElement();
                    }
                }
            } else if (!Property(&defaults, &taken)) {
                return false;
            } else if (!taken) {
                xml_.skipCurrentElement();
            }
        }
        // Whatever follows the root element must be well-formed too.
        while (!xml_.atEnd()) {
            xml_.readNext();
        }
        return !xml_.hasError();
    }

    bool Peripheral(Defaults defaults) {
        if (!NoDerivation("peripheral")) {
            return false;
        }
        std::string name;
        uint32_t base = 0;
        std::vector<std::pair<RegDef, DimGroup>> registers;
        while (xml_.readNextStartElement()) {
            bool taken = false;
            if (Is("name")) {
                if (!Text(&name)) {
                    return false;
                }
            } else if (Is("baseAddress")) {
                if (!Number(&base)) {
                    return false;
                }
            } else if (Is("registers")) {
                while (xml_.readNextStartElement()) {
                    if (Is("register")) {
                        registers.emplace_back();
                        if (!Register(defaults, &registers.back().first,
                                      &registers.back().second)) {
                            return false;
                        }
                    } else if (Is("cluster")) {
                        return Refuse(Line(), "a <cluster> is not read");
                    } else {
                        xml_.skipCurrentElement();
                    }
                }
            } else if (!Property(&defaults, &taken)) {
                return false;
            } else if (!taken) {
                xml_.skipCurrentElement();
            }
        }
        if (xml_.hasError()) {
            return false;
        }
        // The registers once the base address is known, wherever in the peripheral it stands.
        for (auto& [reg, dim] : registers) {
            std::vector<std::string> indices;
            if (!DimNames(dim, reg.name, reg.line, &indices)) {
                return false;
            }
            for (size_t i = 0; i < indices.size(); ++i) {
                RegDef one = reg;
                if (dim.dim) {
                    one.name = Substitute(reg.name, indices[i]);
                    one.description = Substitute(reg.description, indices[i]);
                }
                const uint64_t address = uint64_t{base} + reg.address + i * uint64_t{dim.increment};
                one.address = static_cast<uint32_t>(std::min<uint64_t>(address, 0xFFFFFFFFu));
                one.peripheral = name;
                RegMapError problem;
                if (!map_->AddRegister(std::move(one), &problem)) {
                    return Refuse(problem.line, problem.reason);
                }
            }
        }
        return true;
    }

    bool Register(Defaults defaults, RegDef* reg, DimGroup* dim) {
        reg->line = Line();
        if (!NoDerivation("register")) {
            return false;
        }
        bool haveOffset = false;
        std::vector<bool> accessGiven;  // per field: an <access> of its own
        while (xml_.readNextStartElement()) {
            bool taken = false;
            if (Is("name")) {
                if (!Text(&reg->name)) {
                    return false;
                }
            } else if (Is("description")) {
                if (!Text(&reg->description)) {
                    return false;
                }
            } else if (Is("addressOffset")) {
                if (!Number(&reg->address)) {
                    return false;
                }
                haveOffset = true;
            } else if (Is("fields")) {
                while (xml_.readNextStartElement()) {
                    if (Is("field")) {
                        if (!Field(reg, &accessGiven)) {
                            return false;
                        }
                    } else {
                        xml_.skipCurrentElement();
                    }
                }
            } else {
                if (!Property(&defaults, &taken) || (!taken && !Dim(dim, &taken))) {
                    return false;
                }
                if (!taken) {
                    xml_.skipCurrentElement();
                }
            }
        }
        if (xml_.hasError()) {
            return false;
        }
        if (reg->name.empty()) {
            return Refuse(reg->line, "a register has no <name>");
        }
        if (!haveOffset) {
            return Refuse(reg->line, "register " + reg->name + " has no <addressOffset>");
        }
        reg->size = defaults.size;
        reg->access = defaults.access;
        reg->resetValue = defaults.resetValue;
        for (size_t i = 0; i < reg->fields.size(); ++i) {
            if (!accessGiven[i]) {
                reg->fields[i].access = reg->access;
            }
        }
        return true;
    }

    bool Field(RegDef* reg, std::vector<bool>* accessGiven) {
        RegField field;
        field.line = Line();
        if (!NoDerivation("field")) {
            return false;
        }
        std::optional<uint32_t> offset, width, lsb, msb;
        bool haveAccess = false;
        DimGroup dim;
        while (xml_.readNextStartElement()) {
            uint32_t n = 0;
            bool taken = false;
            if (Is("name")) {
                if (!Text(&field.name)) {
                    return false;
                }
            } else if (Is("description")) {
                if (!Text(&field.description)) {
                    return false;
                }
            } else if (Is("bitOffset") || Is("bitWidth") || Is("lsb") || Is("msb")) {
                const bool isOffset = Is("bitOffset");
                const bool isWidth = Is("bitWidth");
                const bool isLsb = Is("lsb");
                if (!Number(&n)) {
                    return false;
                }
                (isOffset ? offset : isWidth ? width : isLsb ? lsb : msb) = n;
            } else if (Is("bitRange")) {
                const int line = Line();
                std::string text;
                if (!Text(&text)) {
                    return false;
                }
                const size_t colon = text.find(':');
                uint32_t high = 0;
                uint32_t low = 0;
                if (text.size() < 5 || text.front() != '[' || text.back() != ']' ||
                    colon == std::string::npos ||
                    !ParseSvdNumber(text.substr(1, colon - 1), &high) ||
                    !ParseSvdNumber(text.substr(colon + 1, text.size() - colon - 2), &low)) {
                    return Refuse(line, "<bitRange> \"" + text + "\" is not [msb:lsb]");
                }
                msb = high;
                lsb = low;
            } else if (Is("access")) {
                if (!Access(&field.access)) {
                    return false;
                }
                haveAccess = true;
            } else if (Is("enumeratedValues")) {
                if (!EnumeratedValues(&field)) {
                    return false;
                }
            } else if (!Dim(&dim, &taken)) {
                return false;
            } else if (!taken) {
                xml_.skipCurrentElement();
            }
        }
        if (xml_.hasError()) {
            return false;
        }
        const std::string name = field.name.empty() ? "a field" : "field " + field.name;
        if (offset) {
            field.bitOffset = static_cast<int>(std::min<uint32_t>(*offset, 1024));
            field.bitWidth = static_cast<int>(std::min<uint32_t>(width.value_or(1), 1024));
        } else if (lsb && msb) {
            if (*msb < *lsb) {
                return Refuse(field.line, name + " has its msb below its lsb");
            }
            field.bitOffset = static_cast<int>(std::min<uint32_t>(*lsb, 1024));
            field.bitWidth = static_cast<int>(std::min<uint32_t>(*msb - *lsb + 1, 1024));
        } else {
            return Refuse(field.line, name +
                                          " has no bit position (<bitOffset>, <lsb> and <msb>, or "
                                          "<bitRange>)");
        }
        std::vector<std::string> indices;
        if (!DimNames(dim, field.name, field.line, &indices)) {
            return false;
        }
        for (size_t i = 0; i < indices.size(); ++i) {
            RegField one = field;
            if (dim.dim) {
                one.name = Substitute(field.name, indices[i]);
                one.description = Substitute(field.description, indices[i]);
                one.bitOffset = static_cast<int>(
                    std::min<uint64_t>(field.bitOffset + i * uint64_t{dim.increment}, 1024));
            }
            reg->fields.push_back(std::move(one));
            accessGiven->push_back(haveAccess);
        }
        return true;
    }

    bool EnumeratedValues(RegField* field) {
        if (!NoDerivation("enumeratedValues")) {
            return false;
        }
        while (xml_.readNextStartElement()) {
            if (!Is("enumeratedValue")) {
                xml_.skipCurrentElement();
                continue;
            }
            RegEnumValue value;
            value.line = Line();
            bool haveValue = false;
            bool isDefault = false;
            while (xml_.readNextStartElement()) {
                if (Is("name")) {
                    if (!Text(&value.name)) {
                        return false;
                    }
                } else if (Is("description")) {
                    if (!Text(&value.description)) {
                        return false;
                    }
                } else if (Is("value")) {
                    if (!Number(&value.value)) {
                        return false;
                    }
                    haveValue = true;
                } else if (Is("isDefault")) {
                    std::string text;
                    if (!Text(&text)) {
                        return false;
                    }
                    isDefault = text == "true" || text == "1";
                } else {
                    xml_.skipCurrentElement();
                }
            }
            if (xml_.hasError()) {
                return false;
            }
            if (isDefault) {
                continue;  // names every other value: nothing a single number decodes to
            }
            if (!haveValue) {
                return Refuse(value.line, "enumerated value " + value.name + " has no <value>");
            }
            field->values.push_back(std::move(value));
        }
        return !xml_.hasError();
    }

    QXmlStreamReader xml_;
    RegMap* map_;
    RegMapError error_;
};

std::string ExecutableFolder() {
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath().toLocal8Bit().toStdString();
    }
#ifdef _WIN32
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n == MAX_PATH) {
        return std::string();
    }
    return QFileInfo(QString::fromWCharArray(path, static_cast<int>(n)))
        .absolutePath()
        .toLocal8Bit()
        .toStdString();
#else
    return QFileInfo(QStringLiteral("/proc/self/exe"))
        .canonicalFilePath()
        .section(QLatin1Char('/'), 0, -2)
        .toLocal8Bit()
        .toStdString();
#endif
}

}  // namespace

bool ReadRegisterMap(const std::string& path, RegMap* map, RegMapError* error) {
    *map = RegMap();
    // A regular file only: a FIFO or a device named like a map never holds the page up.
    std::string text;
    std::string why;
    if (!ReadRegularFile(path, &text, kRegisterMapLimit, &why)) {
        error->line = 0;
        // The refusal names the path already: only why follows it.
        const std::string named = path + ": ";
        error->reason = why.rfind(named, 0) == 0 ? why.substr(named.size()) : why;
        return false;
    }
    QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    SvdParser parser(&buffer, map);
    if (!parser.Parse(error)) {
        *map = RegMap();
        return false;
    }
    return true;
}

std::string RegisterMapFileName(uint16_t chipId) {
    return FormatText("PV%04X.svd", static_cast<unsigned>(chipId));
}

std::vector<std::string> DefaultMapFolders() {
    std::vector<std::string> folders;
    folders.push_back(QDir::currentPath().toLocal8Bit().toStdString());
    const std::string exe = ExecutableFolder();
    if (!exe.empty()) {
        folders.push_back(QDir::cleanPath(QString::fromLocal8Bit(exe.c_str()) +
                                          QStringLiteral("/../share/pvtool/maps"))
                              .toLocal8Bit()
                              .toStdString());
    }
    return folders;
}

std::string FindRegisterMap(uint16_t chipId, const std::vector<std::string>& folders,
                            std::vector<std::string>* passedOver) {
    const QString name = QString::fromStdString(RegisterMapFileName(chipId));
    for (const std::string& folder : folders) {
        const QFileInfo info(QDir(QString::fromLocal8Bit(folder.c_str())), name);
        const std::string path =
            QDir::toNativeSeparators(info.absoluteFilePath()).toLocal8Bit().toStdString();
        if (info.exists()) {
            return path;
        }
        if (info.isSymLink() && passedOver != nullptr) {
            passedOver->push_back("Register map " + path + " is a link that leads nowhere (to " +
                                  info.symLinkTarget().toLocal8Bit().toStdString() +
                                  "); looking further");
        }
    }
    return std::string();
}

std::string MapRefusalText(const std::string& path, const RegMapError& error) {
    if (error.line <= 0) {
        return "Register map " + path + " refused: " + error.reason;
    }
    return FormatText("Register map %s refused, line %d: %s", path.c_str(), error.line,
                      error.reason.c_str());
}

std::shared_ptr<const RegMap> LoadChipMap(uint16_t chipId, const std::vector<std::string>& folders,
                                          LogRoute* log) {
    std::vector<std::string> passedOver;
    const std::string path = FindRegisterMap(chipId, folders, &passedOver);
    for (const std::string& text : passedOver) {
        LogErrorToMainWindow(log, text);
    }
    if (path.empty()) {
        return nullptr;
    }
    auto map = std::make_shared<RegMap>();
    RegMapError error;
    if (!ReadRegisterMap(path, map.get(), &error)) {
        LogErrorToMainWindow(log, MapRefusalText(path, error));
        return nullptr;
    }
    return map;
}
