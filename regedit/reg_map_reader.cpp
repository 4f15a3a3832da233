/*
 * Turns a CMSIS-SVD file into a RegMap, and finds the file for a chip by its id. LoadChipMap picks
 * a path with FindRegisterMap, ReadRegisterMap takes the whole file into memory, and SvdParser
 * walks it once from front to back, with one method per element level. Properties flow down by
 * value from device to peripheral to register, and fields take their register's access last.
 * Registers wait as drafts until their peripheral ends, then are expanded, placed at absolute
 * addresses and given to RegMap::AddRegister, which makes the final consistency checks. The first
 * problem stops the parse, and the caller then gets an emptied map with a line and a reason.
 */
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

// What a register takes from the level above it when it does not say; the numbers' texts as
// written, for the reasons a file is refused.
struct Defaults {
    uint32_t size = RegMap::kRegisterBits;
    // Matches kRegisterBits, so a refusal can quote a size even when the file gives no <size>.
    std::string sizeText = "8";
    RegAccess access = RegAccess::ReadWrite;
    std::optional<uint32_t> resetValue;
    std::string resetText;
};

// A <dim> element group as read.
struct DimGroup {
    // Empty when the element has no <dim>; the name then stays as written and the rest of the
    // group goes unused.
    std::optional<uint32_t> dim;
    std::string dimText;
    uint32_t increment = 0;
    bool haveIncrement = false;
    std::string index;
};

// A register as read, before its dim group is expanded.
struct RegisterDraft {
    RegDef reg;
    // Starts as a copy of the peripheral's defaults, may be replaced by those of the register it
    // derives from, and is then overwritten by the register's own elements. FinishRegister moves
    // the result into reg.
    Defaults properties;
    DimGroup dim;
    bool haveOffset = false;
    // Runs parallel to reg.fields: whatever adds, copies or clears fields must do the same here,
    // since FinishRegister indexes both with one counter.
    std::vector<bool> accessGiven;  // per field: an <access> of its own
};

// A field as read: its position in whichever form the file gives it, with the texts.
struct FieldDraft {
    RegField field;
    // Only one pair is in use at a time: setting offset or width forgets lsb and msb, and the
    // other way round.
    std::optional<uint32_t> offset, width, lsb, msb;
    std::string offsetText, widthText, lsbText, msbText;
    bool haveAccess = false;
    DimGroup dim;
};

// The highest bit a field may name in any register read; a number past it is refused as written.
constexpr uint32_t kLastBit = 31;

// The parsing methods return false to stop the whole parse. By then either error_ holds a reason
// or xml_ has an error, and Parse turns whichever it is into the caller's RegMapError. A method
// that reads an element must consume it to its end tag, because the readNextStartElement loops
// depend on that to stay at their own level. Good for one document only.
class SvdParser {
public:
    // Neither pointer is owned; device and map must outlive the parser.
    SvdParser(QIODevice* device, RegMap* map) : xml_(device), map_(map) {}

    bool Parse(RegMapError* error) {
        const bool ok = ParseDocument();
        // The XML reader's message is used only when no refusal came first, so a specific reason
        // is not replaced by a general one.
        if (xml_.hasError() && error_.reason.empty()) {
            error_.line = static_cast<int>(xml_.lineNumber());
            error_.reason = xml_.errorString().toStdString();
        }
        // Both are tested because an XML error may surface without a refusal; *error is written
        // only on failure.
        if (!ok || !error_.reason.empty()) {
            *error = error_;
            return false;
        }
        return true;
    }

private:
    int Line() const { return static_cast<int>(xml_.lineNumber()); }
    bool ElementIs(const char* name) const { return xml_.name() == QLatin1String(name); }

    // Keeps the first reason and ignores later ones. Returns false so that a caller can refuse and
    // leave in one statement.
    bool Refuse(int line, std::string reason) {
        if (error_.reason.empty()) {
            error_.line = line;
            error_.reason = std::move(reason);
        }
        return false;
    }

    // The text of a simple element; false when it holds elements (the reader's error).
    bool Text(std::string* text) {
        // By default readElementText raises an error on a child element, which hasError then
        // shows. simplified() trims the ends and folds inner line breaks and runs of spaces into
        // single spaces, so a description wrapped over several lines becomes one line.
        const QString value = xml_.readElementText();
        if (xml_.hasError()) {
            return false;
        }
        *text = value.simplified().toStdString();
        return true;
    }

    // A number element; its text as written in *written when asked for.
    // A number of one form of a field's position (offset and width, or lsb and msb) into
    // *value, as written into *text; the other form's two are forgotten, since one form
    // replaces the other and so a derived field can move.
    bool PlaceNumber(std::optional<uint32_t>* value, std::string* text,
                     std::optional<uint32_t>* otherFirst, std::optional<uint32_t>* otherSecond) {
        // Forgetting the other pair matters because FieldPosition looks at offset first: a field
        // derived with an offset and then given <lsb> and <msb> would otherwise stay where its
        // source was. Within a pair the partner is kept, so a new <bitOffset> alone moves a
        // derived field and leaves its width.
        otherFirst->reset();
        otherSecond->reset();
        uint32_t n = 0;
        if (!Number(&n, text)) {
            return false;
        }
        *value = n;
        return true;
    }

    bool Number(uint32_t* value, std::string* written = nullptr) {
        // Taken before the text is read, since reading moves the reader on to the end tag, which
        // may stand on a later line.
        const int line = Line();
        const std::string element = xml_.name().toString().toStdString();
        std::string text;
        if (!Text(&text)) {
            return false;
        }
        if (!ParseSvdNumber(text, value)) {
            return Refuse(line, "<" + element + "> \"" + text + "\" is not a number");
        }
        if (written != nullptr) {
            *written = text;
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
        // Returns false only for a bad value; an element that belongs to no property is a success
        // with *taken false, and the caller then tries something else or skips it. On success with
        // *taken true the element has been consumed.
        if (ElementIs("size")) {
            return Number(&defaults->size, &defaults->sizeText);
        }
        if (ElementIs("access")) {
            return Access(&defaults->access);
        }
        if (ElementIs("resetValue")) {
            // Read into a local first, so that resetValue is set only by a number that parsed; an
            // unset one means the file states no reset value, which differs from a reset value of
            // 0.
            uint32_t n = 0;
            if (!Number(&n, &defaults->resetText)) {
                return false;
            }
            defaults->resetValue = n;
            return true;
        }
        *taken = false;
        return true;
    }

    // Same contract as Property: false is an error, and *taken tells whether the element was one
    // of the group's and is consumed.
    bool Dim(DimGroup* dim, bool* taken) {
        *taken = true;
        if (ElementIs("dim")) {
            uint32_t n = 0;
            if (!Number(&n, &dim->dimText)) {
                return false;
            }
            dim->dim = n;
            return true;
        }
        if (ElementIs("dimIncrement")) {
            if (!Number(&dim->increment)) {
                return false;
            }
            dim->haveIncrement = true;
            return true;
        }
        if (ElementIs("dimIndex")) {
            return Text(&dim->index);
        }
        *taken = false;
        return true;
    }

    // Refused rather than skipped: ignoring the attribute would give a map that silently lacks
    // what the element was to copy.
    bool NoDerivation(const char* what) {
        if (xml_.attributes().hasAttribute(QLatin1String("derivedFrom"))) {
            return Refuse(Line(), std::string("derivedFrom on a <") + what + "> is not read");
        }
        return true;
    }

    // Empty both when the attribute is absent and when it is empty; the callers treat either as
    // not derived.
    std::string DerivedFrom() const {
        return xml_.attributes().value(QLatin1String("derivedFrom")).toString().toStdString();
    }

    // The names of a dim group's elements; one element named as written without a group.
    bool DimNames(const DimGroup& dim, const std::string& name, int line,
                  std::vector<std::string>* indices) {
        // One empty index makes the callers' loops run once. They substitute only when dim is set,
        // so the name is not touched.
        if (!dim.dim) {
            indices->assign(1, std::string());
            return true;
        }
        // The limit is 0x1FF + 1 = 512, one element for each byte address. It is tested before the
        // expansion, so a huge <dim> does not build a huge list of names first. Field groups pass
        // through the same limit and meet their tighter bit limit in AddFields.
        if (*dim.dim > RegMap::kLastAddress + 1) {
            return Refuse(line,
                          name + ": <dim> " + dim.dimText + " is more than the chip has registers");
        }
        std::string reason;
        if (!ExpandDimIndex(*dim.dim, dim.index, indices, &reason)) {
            return Refuse(line, name + ": " + reason);
        }
        // Without the placeholder all elements of the group would get the same name.
        if (name.find("%s") == std::string::npos) {
            return Refuse(line, name + " has a <dim> but no %s in its name");
        }
        // A single element sits at index 0, where the increment is multiplied by 0, so only larger
        // groups need one.
        if (*dim.dim > 1 && !dim.haveIncrement) {
            return Refuse(line, name + " has a <dim> but no <dimIncrement>");
        }
        return true;
    }

    // Replaces each "%s" in turn: "CH%s_%s" with index "2" gives "CH2_2". The search resumes
    // behind the inserted text, so an index that itself contained "%s" could not make the loop run
    // forever.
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
        if (!ElementIs("device")) {
            return Refuse(Line(), "the root element is <" + xml_.name().toString().toStdString() +
                                      ">, not <device>");
        }
        Defaults defaults;
        // readNextStartElement returns false at the parent's end tag and also on an XML error, so
        // the end of such a loop alone does not prove success; the error state is checked before
        // the result is used.
        while (xml_.readNextStartElement()) {
            bool taken = false;
            if (ElementIs("name")) {
                if (!Text(&map_->device)) {
                    return false;
                }
            } else if (ElementIs("peripherals")) {
                while (xml_.readNextStartElement()) {
                    if (ElementIs("peripheral")) {
                        // Passed by value as they stand now: a device property counts for the
                        // peripherals that follow it, and what one peripheral sets does not leak
                        // into the next.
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

    // The defaults are this peripheral's own copy, which its <size>, <access> and <resetValue>
    // then change for the registers read after them.
    bool Peripheral(Defaults defaults) {
        if (!NoDerivation("peripheral")) {
            return false;
        }
        std::string name;
        uint32_t base = 0;
        std::vector<RegisterDraft> registers;
        while (xml_.readNextStartElement()) {
            bool taken = false;
            if (ElementIs("name")) {
                if (!Text(&name)) {
                    return false;
                }
            } else if (ElementIs("baseAddress")) {
                if (!Number(&base)) {
                    return false;
                }
            } else if (ElementIs("registers")) {
                while (xml_.readNextStartElement()) {
                    if (ElementIs("register")) {
                        RegisterDraft draft;
                        // The drafts read so far go along as possible sources for derivedFrom,
                        // since they are not in the map yet.
                        if (!Register(defaults, name, registers, &draft)) {
                            return false;
                        }
                        registers.push_back(std::move(draft));
                    } else if (ElementIs("cluster")) {
                        // Refused, because skipping a cluster would drop the registers inside it
                        // without a word.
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
        // Stops here on malformed XML, before a partly read list of registers goes into the map.
        if (xml_.hasError()) {
            return false;
        }
        // The registers once the base address is known, wherever in the peripheral it stands.
        for (const RegisterDraft& draft : registers) {
            if (!AddRegisters(draft, name, base)) {
                return false;
            }
        }
        return true;
    }

    // The register's elements (one, or its dim group's) into the map.
    bool AddRegisters(const RegisterDraft& draft, const std::string& peripheral, uint32_t base) {
        // Register numbers are turned into absolute addresses here: base 0x100, offset 0x10 and
        // increment 2 put the element with i = 3 at 0x116. Elements added before a refusal stay in
        // the map until ReadRegisterMap clears it.
        const RegDef& reg = draft.reg;
        std::vector<std::string> indices;
        if (!DimNames(draft.dim, reg.name, reg.line, &indices)) {
            return false;
        }
        for (size_t i = 0; i < indices.size(); ++i) {
            RegDef one = reg;
            if (draft.dim.dim) {
                one.name = Substitute(reg.name, indices[i]);
                one.description = Substitute(reg.description, indices[i]);
            }
            // Summed in 64 bits: in 32 bits a base of 0xFFFFFFFF with offset 1 would wrap to 0 and
            // pass the range check below.
            const uint64_t address =
                uint64_t{base} + reg.address + i * uint64_t{draft.dim.increment};
            if (address > RegMap::kLastAddress) {
                return Refuse(reg.line,
                              FormatText("register %s at 0x%llX lies past 0x1FF", one.name.c_str(),
                                         static_cast<unsigned long long>(address)));
            }
            // The narrowing loses nothing, as the address is at most 0x1FF here.
            one.address = static_cast<uint32_t>(address);
            one.peripheral = peripheral;
            RegMapError problem;
            if (!map_->AddRegister(std::move(one), &problem)) {
                // AddRegister reports the line of the element at fault, which may be a field or an
                // enumerated value, so that line is passed on instead of the register's.
                return Refuse(problem.line, problem.reason);
            }
        }
        return true;
    }

    // derivedFrom on a register: what it copies, from a register read before it, of the same
    // peripheral by its name as written, or as "PERIPHERAL.REGISTER". Its dim group is not
    // copied: the derived register is one register unless it has a <dim> of its own.
    bool DeriveRegister(const std::string& from, const std::string& peripheral,
                        const std::vector<RegisterDraft>& earlier, RegisterDraft* draft) {
        // Registers of the current peripheral are found among the drafts, under their names as
        // written, "%s" included. Those of earlier peripherals are already in the map, under
        // expanded names, and need the peripheral's name in front.
        for (const RegisterDraft& e : earlier) {
            if (e.reg.name == from || peripheral + "." + e.reg.name == from) {
                draft->reg = e.reg;
                // Replaces the peripheral's defaults set by Register: a derived register takes
                // size, access and reset value from its source unless it gives its own.
                draft->properties = e.properties;
                draft->haveOffset = e.haveOffset;
                draft->accessGiven = e.accessGiven;
                return true;
            }
        }
        for (const RegDef& r : map_->registers()) {
            if (r.peripheral + "." + r.name == from) {
                draft->reg = r;
                draft->properties.size = static_cast<uint32_t>(r.size);
                draft->properties.sizeText = std::to_string(r.size);
                draft->properties.access = r.access;
                draft->properties.resetValue = r.resetValue;
                draft->haveOffset = true;
                // A field in the map holds its final access but no longer tells whether that was
                // its own or its register's. Marking each as given makes FinishRegister leave them
                // as they are, even when the derived register has another <access>.
                draft->accessGiven.assign(r.fields.size(), true);
                return true;
            }
        }
        return Refuse(Line(), "derivedFrom \"" + from + "\" names no register read before it");
    }

    bool Register(const Defaults& defaults, const std::string& peripheral,
                  const std::vector<RegisterDraft>& earlier, RegisterDraft* draft) {
        const int line = Line();
        // The order sets the precedence: inherited defaults first, then the source of derivedFrom,
        // then the register's own elements in the loop below.
        draft->properties = defaults;
        if (const std::string from = DerivedFrom(); !from.empty()) {
            if (!DeriveRegister(from, peripheral, earlier, draft)) {
                return false;
            }
        }
        RegDef* reg = &draft->reg;
        // Set after the derivation, which copies the source's line along with the rest; refusals
        // must point at this element.
        reg->line = line;
        bool ownFields = false;
        while (xml_.readNextStartElement()) {
            bool taken = false;
            if (ElementIs("name")) {
                if (!Text(&reg->name)) {
                    return false;
                }
            } else if (ElementIs("description")) {
                if (!Text(&reg->description)) {
                    return false;
                }
            } else if (ElementIs("addressOffset")) {
                if (!Number(&reg->address)) {
                    return false;
                }
                draft->haveOffset = true;
            } else if (ElementIs("fields")) {
                // Cleared only at the first <fields>, so a second one in the same register adds to
                // it.
                if (!ownFields) {
                    // Fields of its own replace those of the register it derives from.
                    reg->fields.clear();
                    draft->accessGiven.clear();
                    ownFields = true;
                }
                if (!Fields(draft)) {
                    return false;
                }
            } else {
                // Offered first to the properties, then to the dim group, and skipped when neither
                // takes it. Dim must not run once Property has consumed the element, because the
                // reader then stands on an end tag.
                if (!Property(&draft->properties, &taken) ||
                    (!taken && !Dim(&draft->dim, &taken))) {
                    return false;
                }
                if (!taken) {
                    xml_.skipCurrentElement();
                }
            }
        }
        return !xml_.hasError() && FinishRegister(draft);
    }

    // The register's properties once all of it is read; refused as written in the file.
    bool FinishRegister(RegisterDraft* draft) {
        // Runs after the last child element because children may come in any order: an <access> or
        // <size> that follows <fields> still counts for the whole register.
        RegDef* reg = &draft->reg;
        const Defaults& p = draft->properties;
        if (reg->name.empty()) {
            return Refuse(reg->line, "a register has no <name>");
        }
        if (!draft->haveOffset) {
            return Refuse(reg->line, "register " + reg->name + " has no <addressOffset>");
        }
        if (p.size != RegMap::kRegisterBits && p.size != RegMap::kWordBits) {
            return Refuse(reg->line, "register " + reg->name + " has a <size> of " + p.sizeText +
                                         "; only 8- and 16-bit registers are read");
        }
        // The size check above has to come first, as it limits the shift to 8 or 16; shifting a
        // 32-bit value by 32 or more is undefined. For 8 bits, 0xFF >> 8 is 0 and fits, while
        // 0x1FF >> 8 is 1 and is refused.
        if (p.resetValue && *p.resetValue >> p.size != 0) {
            return Refuse(reg->line, "the <resetValue> " + p.resetText + " of register " +
                                         reg->name + " does not fit its " + p.sizeText + " bits");
        }
        reg->size = static_cast<int>(p.size);
        reg->access = p.access;
        reg->resetValue = p.resetValue;
        // Fields without an <access> take the register's final one, which is not known while they
        // are being read.
        for (size_t i = 0; i < reg->fields.size(); ++i) {
            if (!draft->accessGiven[i]) {
                reg->fields[i].access = reg->access;
            }
        }
        return true;
    }

    bool Fields(RegisterDraft* draft) {
        while (xml_.readNextStartElement()) {
            if (!ElementIs("field")) {
                xml_.skipCurrentElement();
            } else if (!Field(draft)) {
                return false;
            }
        }
        return !xml_.hasError();
    }

    bool Field(RegisterDraft* reg) {
        FieldDraft draft;
        const int line = Line();
        if (const std::string from = DerivedFrom();
            !from.empty() && !DeriveField(from, *reg, &draft)) {
            return false;
        }
        // Set after DeriveField, which copies the source's line too.
        draft.field.line = line;
        while (xml_.readNextStartElement()) {
            if (!FieldElement(&draft)) {
                return false;
            }
        }
        // The order counts: the position is worked out only for a field read to its end, and
        // AddFields needs the bitOffset and bitWidth that FieldPosition stores.
        return !xml_.hasError() && FieldPosition(&draft) && AddFields(draft, reg);
    }

    // derivedFrom on a field: a field of the same register read before it.
    bool DeriveField(const std::string& from, const RegisterDraft& reg, FieldDraft* draft) {
        // The fields searched are already expanded, so an element of a dim group is named as
        // "CH0", not "CH%s".
        for (size_t i = 0; i < reg.reg.fields.size(); ++i) {
            const RegField& f = reg.reg.fields[i];
            if (f.name == from) {
                draft->field = f;
                // Carries over whether the source had an access of its own; if not, the copy too
                // takes the register's access in FinishRegister.
                draft->haveAccess = reg.accessGiven[i];
                // The position is handed on as offset and width, even if the source was written
                // with lsb and msb. Giving the copy only one of <lsb> and <msb> therefore leaves
                // it without a position, since that drops both of these.
                draft->offset = static_cast<uint32_t>(f.bitOffset);
                draft->width = static_cast<uint32_t>(f.bitWidth);
                draft->offsetText = std::to_string(f.bitOffset);
                draft->widthText = std::to_string(f.bitWidth);
                return true;
            }
        }
        return Refuse(Line(), "derivedFrom \"" + from + "\" names no field read before it in " +
                                  (reg.reg.name.empty() ? "its register" : reg.reg.name));
    }

    // One child element of a <field>.
    bool FieldElement(FieldDraft* draft) {
        RegField& field = draft->field;
        bool taken = false;
        if (ElementIs("name")) {
            return Text(&field.name);
        }
        if (ElementIs("description")) {
            return Text(&field.description);
        }
        if (ElementIs("bitOffset") || ElementIs("bitWidth")) {
            const bool isOffset = ElementIs("bitOffset");
            return PlaceNumber(isOffset ? &draft->offset : &draft->width,
                               isOffset ? &draft->offsetText : &draft->widthText, &draft->lsb,
                               &draft->msb);
        }
        if (ElementIs("lsb") || ElementIs("msb")) {
            const bool isLsb = ElementIs("lsb");
            return PlaceNumber(isLsb ? &draft->lsb : &draft->msb,
                               isLsb ? &draft->lsbText : &draft->msbText, &draft->offset,
                               &draft->width);
        }
        if (ElementIs("bitRange")) {
            return BitRange(draft);
        }
        if (ElementIs("access")) {
            draft->haveAccess = true;
            return Access(&field.access);
        }
        if (ElementIs("enumeratedValues")) {
            return EnumeratedValues(&field);
        }
        if (!Dim(&draft->dim, &taken)) {
            return false;
        }
        if (!taken) {
            xml_.skipCurrentElement();
        }
        return true;
    }

    // Takes "[6:4]" apart at the colon: msb 6 and lsb 4, which FieldPosition makes offset 4 and
    // width 3. The numbers may have any form ParseSvdNumber accepts.
    bool BitRange(FieldDraft* draft) {
        const int line = Line();
        std::string text;
        if (!Text(&text)) {
            return false;
        }
        const size_t colon = text.find(':');
        uint32_t high = 0;
        uint32_t low = 0;
        // The shortest valid text is "[1:0]", five characters. With the last character known to be
        // ']', the colon stands before it, so size - colon - 2 cannot wrap below 0. The tests rely
        // on being evaluated left to right.
        if (text.size() < 5 || text.front() != '[' || text.back() != ']' ||
            colon == std::string::npos || !ParseSvdNumber(text.substr(1, colon - 1), &high) ||
            !ParseSvdNumber(text.substr(colon + 1, text.size() - colon - 2), &low)) {
            return Refuse(line, "<bitRange> \"" + text + "\" is not [msb:lsb]");
        }
        // A <bitRange> replaces an offset and width given before it or derived; left in place,
        // they would win in FieldPosition.
        draft->offset.reset();
        draft->width.reset();
        draft->msb = high;
        draft->lsb = low;
        draft->msbText = text.substr(1, colon - 1);
        draft->lsbText = text.substr(colon + 1, text.size() - colon - 2);
        return true;
    }

    // The field's bit offset and width from the form it was given in; numbers past any
    // register's bits refused as written.
    bool FieldPosition(FieldDraft* draft) {
        // Only limits each number to what a 32-bit register could hold, which also makes the casts
        // to int exact. Whether the field fits its actual register and overlaps no other is
        // checked by RegMap::AddRegister.
        RegField& field = draft->field;
        const std::string name = field.name.empty() ? "a field" : "field " + field.name;
        const auto past = [&](const char* element, const std::string& text) {
            return Refuse(field.line, name + ": <" + element + "> " + text + " lies past bit 31");
        };
        if (draft->offset) {
            // A <bitOffset> alone means one bit. A <bitWidth> alone does not reach this branch and
            // ends in the refusal at the bottom.
            const uint32_t width = draft->width.value_or(1);
            if (draft->width && width == 0) {
                return Refuse(field.line, name + " has a <bitWidth> of " + draft->widthText);
            }
            if (*draft->offset > kLastBit) {
                return past("bitOffset", draft->offsetText);
            }
            if (width > kLastBit + 1) {
                return past("bitWidth", draft->widthText);
            }
            field.bitOffset = static_cast<int>(*draft->offset);
            field.bitWidth = static_cast<int>(width);
            return true;
        }
        if (draft->lsb && draft->msb) {
            // Tested first so that msb - lsb + 1 cannot wrap, and so that limiting msb below
            // limits lsb as well.
            if (*draft->msb < *draft->lsb) {
                return Refuse(field.line, name + " has its msb below its lsb");
            }
            if (*draft->msb > kLastBit) {
                return past("msb", draft->msbText);
            }
            field.bitOffset = static_cast<int>(*draft->lsb);
            field.bitWidth = static_cast<int>(*draft->msb - *draft->lsb + 1);
            return true;
        }
        return Refuse(field.line,
                      name + " has no bit position (<bitOffset>, <lsb> and <msb>, or <bitRange>)");
    }

    // The field's elements (one, or its dim group's) into the register.
    bool AddFields(const FieldDraft& draft, RegisterDraft* reg) {
        const RegField& field = draft.field;
        std::vector<std::string> indices;
        if (!DimNames(draft.dim, field.name, field.line, &indices)) {
            return false;
        }
        // Each element of a group becomes a field of its own, with its own copy of the enumerated
        // values.
        for (size_t i = 0; i < indices.size(); ++i) {
            RegField one = field;
            if (draft.dim.dim) {
                one.name = Substitute(field.name, indices[i]);
                one.description = Substitute(field.description, indices[i]);
                // Offset 0, width 2 and increment 2 put the element with i = 3 at bit 6. Worked
                // out in 64 bits, so a large increment cannot wrap round to a low bit.
                const uint64_t offset = field.bitOffset + i * uint64_t{draft.dim.increment};
                // The sum is the bit after the field's last one: offset 30 with width 2 gives 32
                // and passes, offset 31 with width 2 gives 33 and is refused.
                if (offset + static_cast<uint64_t>(field.bitWidth) > kLastBit + 1) {
                    return Refuse(field.line, FormatText("field %s at bit %llu lies past bit 31",
                                                         one.name.c_str(),
                                                         static_cast<unsigned long long>(offset)));
                }
                one.bitOffset = static_cast<int>(offset);
            }
            // The two lists grow together, which keeps accessGiven in step with the fields.
            reg->reg.fields.push_back(std::move(one));
            reg->accessGiven.push_back(draft.haveAccess);
        }
        return true;
    }

    // Appends to the field's values, so several <enumeratedValues> groups in one field add up to
    // one list.
    bool EnumeratedValues(RegField* field) {
        if (!NoDerivation("enumeratedValues")) {
            return false;
        }
        while (xml_.readNextStartElement()) {
            if (!ElementIs("enumeratedValue")) {
                xml_.skipCurrentElement();
                continue;
            }
            RegEnumValue value;
            if (!EnumeratedValue(&value)) {
                return false;
            }
            field->values.push_back(std::move(value));
        }
        return !xml_.hasError();
    }

    bool EnumeratedValue(RegEnumValue* value) {
        value->line = Line();
        bool haveValue = false;
        while (xml_.readNextStartElement()) {
            const int line = Line();
            std::string text;
            if (ElementIs("name")) {
                if (!Text(&value->name)) {
                    return false;
                }
            } else if (ElementIs("description")) {
                if (!Text(&value->description)) {
                    return false;
                }
            } else if (ElementIs("value")) {
                if (!Text(&text)) {
                    return false;
                }
                if (!ParseSvdEnumValue(text, &value->value, &value->mask)) {
                    return Refuse(line, "<value> \"" + text + "\" is not a number");
                }
                haveValue = true;
            } else if (ElementIs("isDefault")) {
                if (!Text(&text)) {
                    return false;
                }
                // The four spellings an XML boolean may have; Text has already trimmed the spaces
                // around them.
                if (text != "true" && text != "1" && text != "false" && text != "0") {
                    return Refuse(line, "<isDefault> \"" + text + "\" is not true or false");
                }
                value->isDefault = text == "true" || text == "1";
            } else {
                xml_.skipCurrentElement();
            }
        }
        if (xml_.hasError()) {
            return false;
        }
        // The default entry may go without a <value>, as it stands for the values no other entry
        // names; its value then stays 0 and carries no meaning.
        if (!haveValue && !value->isDefault) {
            return Refuse(value->line, "enumerated value " + value->name + " has no <value>");
        }
        return true;
    }

    QXmlStreamReader xml_;
    // Filled while parsing, so after a failure it may hold the registers added so far.
    RegMap* map_;
    // An empty reason means that nothing has been refused yet.
    RegMapError error_;
};

// Works with or without a QCoreApplication, since applicationDirPath needs one. Returns an empty
// string when the platform does not tell the path, and DefaultMapFolders then leaves that folder
// out.
std::string ExecutableFolder() {
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath().toLocal8Bit().toStdString();
    }
#ifdef _WIN32
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // 0 is a failure, and a result equal to the buffer's size means the path was cut off; a cut
    // path would name the wrong folder.
    if (n == 0 || n == MAX_PATH) {
        return std::string();
    }
    return QFileInfo(QString::fromWCharArray(path, static_cast<int>(n)))
        .absolutePath()
        .toLocal8Bit()
        .toStdString();
#else
    // The link is resolved to the real program file, and section drops the last part:
    // "/usr/bin/pvtool" gives "/usr/bin".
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
        // rfind with position 0 matches only at the start, so this tests for the prefix without
        // searching the rest of the text.
        error->reason = why.rfind(named, 0) == 0 ? why.substr(named.size()) : why;
        return false;
    }
    // The buffer refers to bytes and the parser to the buffer, so they are declared in this order
    // and live until the parse is over.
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

// Four capital hexadecimal digits, padded with zeros: chip id 0xA3F gives "PV0A3F.svd". Where file
// names are case-sensitive, the file has to match this exactly.
std::string RegisterMapFileName(uint16_t chipId) {
    return FormatText("PV%04X.svd", static_cast<unsigned>(chipId));
}

std::vector<std::string> DefaultMapFolders() {
    std::vector<std::string> folders;
    // First in the list and so first in the search: a map in the working folder takes precedence
    // over an installed one.
    folders.push_back(QDir::currentPath().toLocal8Bit().toStdString());
    const std::string exe = ExecutableFolder();
    if (!exe.empty()) {
        // Goes from the program's folder to its sibling: "/usr/bin" gives "/usr/share/pvtool/maps"
        // once cleanPath has resolved the "..".
        folders.push_back(QDir::cleanPath(QString::fromLocal8Bit(exe.c_str()) +
                                          QStringLiteral("/../share/pvtool/maps"))
                              .toLocal8Bit()
                              .toStdString());
    }
    return folders;
}

// The first folder that has the name wins, without a look at the content. Returns an empty string
// when none has it; passedOver may be null when the caller does not want the notes.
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
        // exists() follows links, so a link whose target is gone counts as absent; isSymLink()
        // tells it from a name that is not there at all.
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

// Null means either that no folder has a map, which is not logged, or that the one found was
// refused, which is. After a refusal the remaining folders are not tried.
std::shared_ptr<const RegMap> LoadChipMap(uint16_t chipId, const std::vector<std::string>& folders,
                                          LogRoute* log) {
    std::vector<std::string> passedOver;
    const std::string path = FindRegisterMap(chipId, folders, &passedOver);
    // Logged even when a later folder supplies the map, so the user learns that the dead link was
    // not the one used.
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
