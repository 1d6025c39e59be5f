/*
 * Turns a sheet's notes and comment threads into part text and plans which parts of the kept
 * package they replace. planCommentParts is the way in: it releases the kept parts, picks paths
 * for new ones, renders the threads and merges their placeholder notes into the sheet's own notes.
 * The note list goes into the plan as data, while the threads go in as finished text. Sheets share
 * the taken paths in the state and the persons in the plans, so plannedPersonListXML has to run
 * after the last sheet is planned, or later authors would be absent from the persons part.
 */
#include "DovevADAZ/writer/CommentPartsXML.h"

#include "DovevADAZ/PartNames.h"
#include "DovevADAZ/reader/VMLShapes.h"
#include "DovevADAZ/writer/KeptContent.h"
#include "DovevADAZ/writer/PackageNamespaces.h"
#include "DovevADAZ/writer/WarningSink.h"
#include "ZedarIdev/xml/XML.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>

namespace dovevadaz {

using zedaridev::CellNote;
using zedaridev::CellRef;
using zedaridev::CommentThread;
using zedaridev::XML;

namespace {

// Root namespace of both the threaded comments part and the persons part.
constexpr std::string_view threadedCommentsNamespace =
    "http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments";

// What older readers show above a thread's text. The help link is left empty: no outside
// address is written into files.
constexpr std::string_view threadFallbackNotice =
    "\n\nYour version of Excel allows you to read this threaded comment; however, any edits to "
    "it will get removed if the file is opened in a newer version of Excel. Learn more: "
    "\n\nComment:\n    ";

// Thread ids, parent ids and the "tc=" author of a placeholder are compared as text, so they all
// have to take their braces from here.
std::string braced(const zedaridev::UUID &id) {
    return "{" + id.text() + "}";
}

// The date as the threaded comments part stores it: always with a fraction, never a zone.
std::string threadDateText(const std::optional<zedaridev::CivilDateTime> &created,
                           const zedaridev::CivilDateTime &now) {
    // An undated entry takes `now`. A whole second such as 10:20:30 ends in "30.00"; with a
    // nonzero nanosecond nothing is added, because iso8601Text is counted on to have written the
    // fraction.
    const zedaridev::CivilDateTime &date = created ? *created : now;
    std::string text = date.iso8601Text();
    if (date.time.nanosecond == 0)
        text += ".00";
    return text;
}

// Looks the name up and adds a hashed id on first sight, so one author has the same id in threads
// and replies. The returned reference points into the map; map nodes do not move, so it stays good
// when later authors are added.
const std::string &personIDOf(const std::string &name,
                              std::map<std::string, std::string> &personIDs) {
    auto it = personIDs.find(name);
    if (it == personIDs.end())
        it = personIDs.emplace(name, personIdentifier(name)).first;
    return it->second;
}

// Writes a thread or a reply; the two differ in `parentID`, which a thread leaves out and a reply
// sets to the id of its thread. The comment text goes through escapeText because it can hold
// markup characters.
void appendThreadedComment(std::string &out, const CellRef &cell, std::string_view date,
                           std::string_view personID, std::string_view id,
                           std::optional<std::string_view> parentID, bool done,
                           std::string_view text) {
    out += "<threadedComment ref=\"";
    out += cell.description();
    out += "\" dT=\"";
    out += date;
    out += "\" personId=\"";
    out += personID;
    out += "\" id=\"";
    out += id;
    out += '"';
    if (parentID) {
        out += " parentId=\"";
        out += *parentID;
        out += '"';
    }
    if (done)
        out += " done=\"1\"";
    out += "><text>";
    out += XML::escapeText(text);
    out += "</text></threadedComment>";
}

// Erasing the path from `takenPaths` as well as the part from `keptParts` frees the old name. If
// it stayed taken, the regenerated part could not go back to the path it had.
void dropKeptCommentPart(FeaturePlanningState &state, const std::optional<std::string> &path) {
    if (!path)
        return;
    state.keptParts.erase(*path);
    state.takenPaths.erase(*path);
}

// The part `relationship` names, resolved against the folder of the sheet's source part; none
// without a relationship or for an external target.
std::optional<std::string> keptSheetPart(const zedaridev::SheetPreservation &preserved,
                                         const zedaridev::Relationship *relationship) {
    // An external target is not a part of the package, so there is nothing to drop or to reuse as
    // a path.
    if (!relationship || (relationship->targetMode && *relationship->targetMode == "External"))
        return std::nullopt;
    // Targets are relative to the sheet's own folder: "../comments1.xml" seen from "xl/worksheets"
    // is "xl/comments1.xml". A sheet without a source path is treated as lying in that usual
    // folder.
    return zedaridev::resolveRelationshipTarget(
        relationship->target,
        preserved.partPath ? partDirectory(*preserved.partPath) : std::string("xl/worksheets"));
}

// The first relationship whose type ends with `type`, or (`exact`) equals it.
const zedaridev::Relationship *
firstRelationship(const std::vector<zedaridev::Relationship> &relationships, std::string_view type,
                  bool exact) {
    // The suffix form accepts a type whatever namespace stands before its last step; the exact
    // form is for a type that has a single full spelling. The pointer returned is into
    // `relationships` and lasts as long as that vector is unchanged.
    for (const zedaridev::Relationship &relationship : relationships)
        if (exact ? relationship.type == type : relationship.type.ends_with(type))
            return &relationship;
    return nullptr;
}

// The strings are captured by value because the callable outlives the arguments it was made from.
// With "xl/comments/comment" and ".xml", number 3 gives "xl/comments/comment3.xml".
std::function<std::string(std::int64_t)> numberedPath(std::string prefix, std::string suffix) {
    return [prefix = std::move(prefix), suffix = std::move(suffix)](std::int64_t n) {
        return prefix + std::to_string(n) + suffix;
    };
}

} // namespace

std::string commentsPartXML(const std::vector<std::pair<CellRef, CellNote>> &notes) {
    std::vector<std::string_view> authors;
    // Keys are views into the notes' author strings, which works because `notes` is not changed
    // while the map is in use.
    std::map<std::string_view, std::size_t> authorIndex;
    for (const auto &[cell, note] : notes)
        if (authorIndex.try_emplace(note.author, authors.size()).second)
            authors.push_back(note.author);
    if (notes.empty())
        authors.emplace_back();

    std::string out = "<comments xmlns=\"";
    out += namespaces::spreadsheetMain;
    out += "\"><authors>";
    for (std::string_view author : authors) {
        out += "<author>";
        out += XML::escapeText(author);
        out += "</author>";
    }
    out += "</authors><commentList>";
    for (const auto &[cell, note] : notes) {
        out += "<comment ref=\"";
        out += cell.description();
        out += "\" authorId=\"";
        // The lookup cannot throw, since the first loop entered the author of every note.
        out += std::to_string(authorIndex.at(note.author));
        // Without xml:space="preserve" a reader may trim spaces at the ends of the note.
        out += "\" shapeId=\"0\"><text><t xml:space=\"preserve\">";
        out += XML::escapeText(note.text);
        out += "</t></text></comment>";
    }
    out += "</commentList></comments>";
    return out;
}

ThreadedCommentsText
threadedCommentsXML(const std::vector<std::pair<CellRef, CommentThread>> &threads,
                    std::map<std::string, std::string> &personIDs,
                    const std::function<zedaridev::UUID()> &newUUID,
                    const zedaridev::CivilDateTime &now) {
    ThreadedCommentsText result;
    std::string &out = result.xml;
    out = "<ThreadedComments xmlns=\"";
    out += threadedCommentsNamespace;
    out += "\" xmlns:x=\"";
    out += namespaces::spreadsheetMain;
    out += "\">";
    for (const auto &[cell, thread] : threads) {
        // The thread's id is held in a variable because it is needed three times: as its own id,
        // as the parent of its replies and in the placeholder's author. A reply's id is used once
        // and stays a temporary.
        const std::string id = braced(newUUID());
        appendThreadedComment(out, cell, threadDateText(thread.created, now),
                              personIDOf(thread.author, personIDs), id, std::nullopt,
                              thread.resolved, thread.text);
        // The placeholder text is built alongside the part: prefix, notice, the thread's text,
        // then the replies in order under "Reply:" headings. Readers that know only notes thus
        // still show the whole conversation.
        std::string fallback(CellNote::threadedCommentPrefix);
        fallback += threadFallbackNotice;
        fallback += thread.text;
        for (const CommentThread::Reply &reply : thread.replies) {
            // Being resolved is a state of the thread, so replies are written without `done`.
            appendThreadedComment(out, cell, threadDateText(reply.created, now),
                                  personIDOf(reply.author, personIDs), braced(newUUID()), id, false,
                                  reply.text);
            fallback += "\nReply:\n    ";
            fallback += reply.text;
        }
        // The author "tc=" plus the braced id is what ties a placeholder note to its thread; it
        // has to match the id written in the part character for character.
        result.placeholders.emplace_back(cell, CellNote(std::move(fallback), "tc=" + id));
    }
    out += "</ThreadedComments>";
    return result;
}

std::string personIdentifier(std::string_view name) {
    // The multiplication wraps modulo 2^64, which the hash depends on. An empty name skips the
    // loop and keeps the start value, giving {CBF29CE4-8422-4232-8000-9CE484222325}.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : name) {
        // Plain char may be signed. Without the cast a byte above 0x7F would be sign-extended and
        // flip the upper 56 bits too, so ids would differ between platforms.
        h ^= static_cast<std::uint8_t>(c);
        h *= 0x100000001b3ULL;
    }
    // Sixteen zero-padded digits and the terminator, so the fixed positions cut out below exist
    // even for a small hash.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(h));
    const std::string_view digits(hex, 16);
    std::string id = "{";
    id += digits.substr(0, 8);
    id += '-';
    id += digits.substr(8, 4);
    // The fixed 4 and 8 are the version and variant digits of the GUID form. They take the place
    // of hash digits, and the last group repeats digits already used so that the id reaches its
    // full length.
    id += "-4";
    id += digits.substr(12, 3);
    id += "-8000-";
    id += digits.substr(4, 12); // the low 48 bits
    id += '}';
    return id;
}

std::string personListXML(const std::vector<std::pair<std::string, std::string>> &persons) {
    std::string out = "<personList xmlns=\"";
    out += threadedCommentsNamespace;
    out += "\" xmlns:x=\"";
    out += namespaces::spreadsheetMain;
    out += "\">";
    for (const auto &[id, name] : persons) {
        out += "<person";
        out += XML::attribute("displayName", name);
        out += XML::attribute("id", id);
        // There is no account behind an author, so the name doubles as the user id and the
        // provider is "None".
        out += XML::attribute("userId", name);
        out += " providerId=\"None\"/>";
    }
    out += "</personList>";
    return out;
}

void planCommentParts(const zedaridev::Sheet &sheet, std::size_t index, FeaturePlanningState &state,
                      FeaturePlans &plans, const CommentSources &sources) {
    const zedaridev::SheetPreservation &preserved = sheet.preserved.read();
    // These stay empty when there is no kept source, which turns the drops below into no-ops and
    // leaves choosePartPath without an old name to prefer.
    std::optional<std::string> comments, vml, threadsPart;
    if (state.keptSource) {
        const auto &relationships = preserved.relationships;
        comments = keptSheetPart(preserved, firstRelationship(relationships, "/comments", false));
        vml =
            keptSheetPart(preserved, notesDrawingRelationship(relationships, preserved.fragments));
        threadsPart = keptSheetPart(
            preserved, firstRelationship(relationships, threadedCommentRelationshipType, true));
    }
    dropKeptCommentPart(state, comments);
    if (vml) {
        // The kept drawing has to be inspected before it is dropped, since its bytes go away with
        // the entry in `keptParts`.
        const auto kept = state.keptParts.find(*vml);
        if (kept != state.keptParts.end()
            && VMLShapes::hasNonNoteShapes(kept->second.contents().span()))
            state.warnings.add(zedaridev::ConversionWarning::Kind::dropped,
                               zedaridev::ConversionWarning::Subject::objects, sheet.name,
                               std::nullopt, std::nullopt,
                               "legacy drawing shapes other than cell notes (form controls, "
                               "buttons) were dropped: the part had to be regenerated for the "
                               "notes");
        dropKeptCommentPart(state, vml);
    }
    dropKeptCommentPart(state, threadsPart);

    // A working copy: placeholders are added to it below, and the sheet's own notes must not gain
    // them.
    std::vector<std::pair<CellRef, CellNote>> notes = sheet.notes();
    const std::vector<std::pair<CellRef, CommentThread>> threads = sheet.commentThreads();
    // Comes after the drops on purpose: a sheet whose last note was deleted must still lose its
    // old parts.
    if (notes.empty() && threads.empty())
        return;

    WorkbookWriter::CommentPlan plan;
    plan.commentsPath = WorkbookWriter::choosePartPath(comments, state.takenPaths,
                                                       numberedPath("xl/comments/comment", ".xml"));
    plan.vmlPath = WorkbookWriter::choosePartPath(
        vml, state.takenPaths, numberedPath("xl/drawings/commentsDrawing", ".vml"));
    if (!threads.empty()) {
        // Name to id, each name once: its first id in id order.
        std::map<std::string, std::string> personIDs;
        for (const auto &[id, name] : plans.persons)
            personIDs.try_emplace(name, id);
        // The clock is read once here, so all undated threads and replies of a sheet carry the
        // same time.
        ThreadedCommentsText written =
            threadedCommentsXML(threads, personIDs, sources.newUUID, sources.clock());
        // Entries already listed keep their id and name; what this adds is the authors
        // threadedCommentsXML met for the first time.
        for (const auto &[name, id] : personIDs)
            plans.persons.try_emplace(id, name);
        std::set<CellRef> cellsWithNotes;
        for (const auto &[cell, note] : notes)
            cellsWithNotes.insert(cell);
        // Only the placeholders are moved out of `written`; its `xml` is still whole and is moved
        // into the plan further down.
        for (auto &entry : threadFallbackNotes(std::move(written.placeholders), cellsWithNotes))
            notes.push_back(std::move(entry));
        // Appended placeholders would otherwise all follow the sheet's own notes. Sorting puts the
        // list back into cell order, and stability keeps entries for the same cell in the order
        // they were added.
        std::stable_sort(notes.begin(), notes.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        plan.threadsPath = WorkbookWriter::choosePartPath(
            threadsPart, state.takenPaths,
            numberedPath("xl/threadedComments/threadedComment", ".xml"));
        // Having a value here is also the mark plannedPersonListXML looks for when it decides
        // whether a persons part is needed.
        plan.threadsXML = std::move(written.xml);
    }
    plan.notes = std::move(notes);
    plans.comments[index] = std::move(plan);
}

std::optional<std::string> plannedPersonListXML(const FeaturePlans &plans) {
    // Persons alone are not enough: with no planned threads the result is none, even if
    // `plans.persons` has entries.
    const bool anyThreads =
        std::any_of(plans.comments.begin(), plans.comments.end(),
                    [](const auto &entry) { return entry.second.threadsXML.has_value(); });
    if (!anyThreads)
        return std::nullopt;
    return personListXML({plans.persons.begin(), plans.persons.end()});
}

} // namespace dovevadaz
