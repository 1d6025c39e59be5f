/*
 * Changes a cell by building a new style or annotation object and pointing the cell's single style
 * word at it. The style setters funnel into `setStyle` and the annotation setters into
 * `setExtras`, which rebuilds the word through `setFormat`. `setValue` stores the value first and
 * then lets `applyTemporalFormat` adjust the style, so a style meant to influence that choice must
 * be in place before the value. Equality and hashing work on the effective contents, whichever
 * objects hold them.
 */
#include "ZedarIdev/cells/Cell.h"

#include "ZedarIdev/styles/NumberFormat.h"
#include "ZedarIdev/support/Hash.h"

namespace zedaridev {

namespace {

// One empty optional per annotation type, so the getters can return a reference even when the cell
// has no annotations.
template <typename T>
const std::optional<T> &absentAnnotation() noexcept {
    static const std::optional<T> none;
    return none;
}

RcPtr<const SharedStyle> predefinedStyle(std::string_view code) {
    CellStyle style = CellStyle::defaultStyle();
    style.numberFormat = std::string(code);
    return SharedStyle::make(std::move(style));
}

// The number format a temporal value needs, or none for any other value.
std::optional<std::string_view> temporalCode(const CellValue &value) {
    switch (value.kind()) {
    case CellValue::Kind::duration:
        return NumberFormat::duration;
    case CellValue::Kind::time:
        return NumberFormat::time;
    case CellValue::Kind::date:
        // A date at exactly midnight counts as a plain date; one at 00:00:01 gets the date and
        // time format.
        return value.dateTimeValue()->isMidnight() ? NumberFormat::date : NumberFormat::dateTime;
    default:
        return std::nullopt;
    }
}

// Expects a code from `temporalCode`: whatever is not one of the first three falls through to the
// date and time style.
const RcPtr<const SharedStyle> &predefinedFor(std::string_view code) {
    if (code == NumberFormat::duration)
        return Cell::sharedDurationStyle();
    if (code == NumberFormat::time)
        return Cell::sharedTimeStyle();
    if (code == NumberFormat::date)
        return Cell::sharedDateStyle();
    return Cell::sharedDateTimeStyle();
}

template <typename T>
void hashOptional(Hasher &hasher, const std::optional<T> &value) {
    // Hashing the presence flag first keeps an absent annotation distinct from a present one and
    // marks its place in the sequence.
    hasher.add(value.has_value());
    if (value)
        hasher.add(*value);
}

} // namespace

const RcPtr<const CellExtras> Cell::s_noExtras;

void Cell::setFormat(RcPtr<const SharedStyle> style, RcPtr<const CellExtras> extras) {
    // A tagged word must be released as an `AnnotatedStyle` before `m_styleRef` is assigned, or
    // the smart pointer would drop its reference through a wrong address. The parameters are held
    // by value, so a style taken from this same cell survives the release.
    releaseAnnotation();
    if (!extras) {
        m_styleRef = std::move(style);
        return;
    }
    const detail::AnnotatedStyle *both =
        RcPtr<const detail::AnnotatedStyle>::make(std::move(style), std::move(extras)).detach();
    // `detach` gives up the new object's one reference and `adopt` takes it over without counting
    // again; `releaseAnnotation` later gives it back. The low bit is free for the tag because the
    // object's alignment keeps its address even.
    m_styleRef = RcPtr<const SharedStyle>::adopt(reinterpret_cast<const SharedStyle *>(
        reinterpret_cast<std::uintptr_t>(both) | 1));
}

const RcPtr<const SharedStyle> &Cell::sharedDateStyle() {
    static const RcPtr<const SharedStyle> style = predefinedStyle(NumberFormat::date);
    return style;
}

const RcPtr<const SharedStyle> &Cell::sharedDateTimeStyle() {
    static const RcPtr<const SharedStyle> style = predefinedStyle(NumberFormat::dateTime);
    return style;
}

const RcPtr<const SharedStyle> &Cell::sharedTimeStyle() {
    static const RcPtr<const SharedStyle> style = predefinedStyle(NumberFormat::time);
    return style;
}

const RcPtr<const SharedStyle> &Cell::sharedDurationStyle() {
    static const RcPtr<const SharedStyle> style = predefinedStyle(NumberFormat::duration);
    return style;
}

Cell Cell::withValue(CellValue value) {
    Cell cell;
    cell.setValue(std::move(value));
    return cell;
}

// The style goes in before the value, so a date given with a bold style keeps the bold and changes
// only its number format, if that shows no date or time.
Cell::Cell(std::optional<CellValue> value, const CellStyle &style,
           std::optional<Hyperlink> hyperlink, std::optional<CellNote> note,
           std::optional<CellControl> control, std::optional<PhoneticText> phonetic,
           std::optional<CommentThread> thread) {
    setStyle(style);
    // The target is copied here because the hyperlink is moved away below, and it is stored last
    // because the `setValue` before it would clear the text.
    const bool linkWithoutValue = hyperlink && !value;
    std::string target = linkWithoutValue ? hyperlink->target : std::string();
    setExtras(std::move(hyperlink), std::move(note), control, std::move(phonetic),
              std::move(thread));
    setValue(std::move(value));
    if (linkWithoutValue)
        setValue(CellValue::text(std::move(target)));
}

void Cell::storeValue(std::optional<CellValue> value) {
    m_value = value ? std::move(*value) : detail::CellValueAccess::absent();
}

void Cell::setValue(std::optional<CellValue> value) {
    storeValue(std::move(value));
    applyTemporalFormat();
}

void Cell::setValueUnformatted(std::optional<CellValue> value) {
    storeValue(std::move(value));
}

void Cell::setStyle(const CellStyle &style) {
    // A null reference stands for the default style, so undoing a cell's only style change also
    // drops its style object.
    setStyleRef(style == CellStyle::defaultStyle() ? RcPtr<const SharedStyle>()
                                                   : SharedStyle::make(style));
}

void Cell::setFont(Font font) {
    modifyStyle([&](CellStyle &style) { style.font = std::move(font); });
}
void Cell::setFill(Fill fill) {
    modifyStyle([&](CellStyle &style) { style.fill = std::move(fill); });
}
void Cell::setBorder(Border border) {
    modifyStyle([&](CellStyle &style) { style.border = std::move(border); });
}
void Cell::setAlignment(Alignment alignment) {
    modifyStyle([&](CellStyle &style) { style.alignment = std::move(alignment); });
}
void Cell::setProtection(Protection protection) {
    modifyStyle([&](CellStyle &style) { style.protection = protection; });
}
void Cell::setNumberFormat(std::string code) {
    modifyStyle([&](CellStyle &style) { style.numberFormat = std::move(code); });
}

bool Cell::hasCustomStyle() const {
    // A reference assigned through `setStyleRef` may still equal the default, so a non-null
    // pointer alone proves nothing.
    const RcPtr<const SharedStyle> &shared = styleRef();
    return shared && !(shared->style() == CellStyle::defaultStyle());
}

bool Cell::isDateOrTime() const {
    if (hasNoValue())
        return NumberFormat::isDateFormat(numberFormat());
    switch (m_value.kind()) {
    case CellValue::Kind::date:
    case CellValue::Kind::time:
    case CellValue::Kind::duration:
        return true;
    case CellValue::Kind::integer:
    case CellValue::Kind::number:
        return NumberFormat::isDateFormat(numberFormat());
    default:
        return false;
    }
}

// The reference points into the shared annotation object or the static empty one, so do not keep
// it across a change to the cell.
const std::optional<Hyperlink> &Cell::hyperlink() const noexcept {
    return annotated() ? annotation()->extras->hyperlink : absentAnnotation<Hyperlink>();
}
const std::optional<CellNote> &Cell::note() const noexcept {
    return annotated() ? annotation()->extras->note : absentAnnotation<CellNote>();
}
const std::optional<CellControl> &Cell::control() const noexcept {
    return annotated() ? annotation()->extras->control : absentAnnotation<CellControl>();
}
const std::optional<PhoneticText> &Cell::phonetic() const noexcept {
    return annotated() ? annotation()->extras->phonetic : absentAnnotation<PhoneticText>();
}
const std::optional<CommentThread> &Cell::thread() const noexcept {
    return annotated() ? annotation()->extras->thread : absentAnnotation<CommentThread>();
}

void Cell::setExtras(std::optional<Hyperlink> hyperlink, std::optional<CellNote> note,
                     std::optional<CellControl> control, std::optional<PhoneticText> phonetic,
                     std::optional<CommentThread> thread) {
    // With the last annotation gone, the word goes back to holding the plain style, which keeps
    // `annotated()` equivalent to having at least one.
    if (!hyperlink && !note && !control && !phonetic && !thread) {
        setFormat(styleRef(), nullptr);
        return;
    }
    setFormat(styleRef(),
              RcPtr<const CellExtras>(new CellExtras(std::move(hyperlink), std::move(note), control,
                                                     std::move(phonetic), std::move(thread))));
}

// Whether to give text is decided before anything changes. The other four annotations are copied
// into the parameters of `setExtras` before the old object is released. An existing value, even an
// empty text, is left as it is.
void Cell::setHyperlink(std::optional<Hyperlink> hyperlink) {
    const bool giveText = hyperlink && hasNoValue();
    std::string target = giveText ? hyperlink->target : std::string();
    setExtras(std::move(hyperlink), note(), control(), phonetic(), thread());
    if (giveText)
        setValue(CellValue::text(std::move(target)));
}
void Cell::setNote(std::optional<CellNote> note) {
    setExtras(hyperlink(), std::move(note), control(), phonetic(), thread());
}
void Cell::setControl(std::optional<CellControl> control) {
    setExtras(hyperlink(), note(), control, phonetic(), thread());
}
void Cell::setPhonetic(std::optional<PhoneticText> phonetic) {
    setExtras(hyperlink(), note(), control(), std::move(phonetic), thread());
}
void Cell::setThread(std::optional<CommentThread> thread) {
    setExtras(hyperlink(), note(), control(), phonetic(), std::move(thread));
}

bool Cell::isEmpty() const {
    // The cheap tests come first; the full style comparison runs only for a cell without value and
    // annotations.
    return hasNoValue() && !annotated() && !hasCustomStyle();
}

void Cell::applyTemporalFormat() {
    if (hasNoValue())
        return;
    const auto code = temporalCode(m_value);
    if (!code)
        return;
    const RcPtr<const SharedStyle> &shared = styleRef();
    if (!shared) {
        setStyleRef(predefinedFor(*code));
        return;
    }
    // Any date or time format is kept, even of another kind: a duration put in a cell formatted as
    // a date stays formatted as a date.
    if (shared->showsDateOrTime())
        return;
    CellStyle style = shared->style();
    style.numberFormat = std::string(*code);
    setStyle(style);
}

bool operator==(const Cell &a, const Cell &b) {
    if (a.hasNoValue() != b.hasNoValue())
        return false;
    if (!a.hasNoValue() && !(a.m_value == b.m_value))
        return false;
    // Cells sharing one annotation object skip the comparison of the five fields, which is needed
    // only when the pointers differ.
    if (a.extras() != b.extras()
        && (a.hyperlink() != b.hyperlink() || a.note() != b.note() || a.control() != b.control()
            || a.phonetic() != b.phonetic() || a.thread() != b.thread()))
        return false;
    const RcPtr<const SharedStyle> &aStyle = a.styleRef();
    const RcPtr<const SharedStyle> &bStyle = b.styleRef();
    if (aStyle == bStyle)
        return true;
    // Different hashes prove the styles differ. Equal hashes do not prove them equal, so the full
    // comparison below decides, also when one side is null and the other holds a style equal to
    // the default.
    if (aStyle && bStyle && aStyle->hash() != bStyle->hash())
        return false;
    return a.style() == b.style();
}

std::size_t Cell::hash() const {
    Hasher hasher;
    hasher.add(!hasNoValue());
    if (!hasNoValue())
        hasher.add(m_value);
    // A cell without a style must hash like the default style, since `operator==` treats the two
    // as equal. The hash is computed once, on the first call.
    static const std::size_t defaultStyleHash = std::hash<CellStyle>{}(CellStyle::defaultStyle());
    const RcPtr<const SharedStyle> &shared = styleRef();
    hasher.addHash(shared ? shared->hash() : defaultStyleHash);
    hashOptional(hasher, hyperlink());
    hashOptional(hasher, note());
    hashOptional(hasher, control());
    hashOptional(hasher, phonetic());
    hashOptional(hasher, thread());
    return hasher.value();
}

} // namespace zedaridev
