/*
 * Copies, destroys, compares and hashes trees of drawing objects of any depth, using a list of
 * pending nodes in place of recursion. In each walk a helper deals with one node's own fields, and
 * the loop then queues that node's members. Equality and hashing share one rule: a node's member
 * count belongs to its own fields, while the members themselves are visited later. A field added
 * to the class therefore has to be added to the shallow copy, the own-field comparison and the
 * own-field hash.
 */
#include "ZedarIdev/drawing/DrawingInfo.h"

#include "ZedarIdev/drawing/detail/FieldHash.h"

#include <utility>

namespace zedaridev {

using Object = DrawingInfo::Object;

Object::Object(Kind kind, std::string sourceElement, std::optional<std::string> sourceID,
               std::optional<std::string> name, std::optional<DrawingTransform> transform,
               std::optional<std::string> geometry, std::optional<DrawingTextBody> textBody,
               std::vector<Object> children, std::vector<Property> properties,
               std::vector<std::string> unmodelledProperties)
    : m_kind(std::move(kind))
    , m_sourceElement(std::move(sourceElement))
    , m_sourceID(std::move(sourceID))
    , m_name(std::move(name))
    , m_transform(std::move(transform))
    , m_geometry(std::move(geometry))
    , m_textBody(std::move(textBody))
    , m_children(std::move(children))
    , m_properties(std::move(properties))
    , m_unmodelledProperties(std::move(unmodelledProperties)) {}

Object Object::shallowCopy(const Object &other) {
    // The empty braces stand for the members, which the copy constructor adds later. The anchor is
    // not a constructor argument, so it is carried over separately.
    Object copy(other.m_kind, other.m_sourceElement, other.m_sourceID, other.m_name,
                other.m_transform, other.m_geometry, other.m_textBody, {}, other.m_properties,
                other.m_unmodelledProperties);
    copy.m_anchor = other.m_anchor;
    return copy;
}

// Builds the copy top-down: each node's member list is reserved before its members are added,
// so the addresses kept on the stack stay valid.
Object::Object(const Object &other)
    : Object(shallowCopy(other)) {
    // Each pair is a source node and its copy, whose own fields are filled but whose members are
    // still missing. The delegated constructor has already put this object in that state.
    std::vector<std::pair<const Object *, Object *>> pending{{&other, this}};
    while (!pending.empty()) {
        const auto [source, target] = pending.back();
        pending.pop_back();
        target->m_children.reserve(source->m_children.size());
        for (const Object &child : source->m_children) {
            target->m_children.push_back(shallowCopy(child));
            pending.emplace_back(&child, &target->m_children.back());
        }
    }
}

Object &Object::operator=(const Object &other) {
    if (this != &other) {
        // Copying in full before moving leaves this object unchanged if the copy throws. It also
        // allows assigning one of the object's own descendants, which would otherwise be destroyed
        // while still being read.
        Object copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Moves the members of every level into one flat list before they are destroyed, so no
// destructor below this one ever has members of its own.
Object::~Object() {
    // This test is what ends the nesting: objects destroyed by the loop below arrive here with an
    // empty list and return at once.
    if (m_children.empty())
        return;
    std::vector<Object> pending = std::move(m_children);
    while (!pending.empty()) {
        Object last = std::move(pending.back());
        pending.pop_back();
        for (Object &child : last.m_children)
            pending.push_back(std::move(child));
        // Only moved-from shells remain here, each with an empty member list, so clearing them
        // goes no deeper.
        last.m_children.clear();
    }
}

// Compares the number of members but not their contents. The equality walk relies on that count
// when it indexes both lists with the same position.
bool Object::ownFieldsEqual(const Object &other) const {
    return m_kind == other.m_kind && m_sourceElement == other.m_sourceElement
           && m_sourceID == other.m_sourceID && m_name == other.m_name && m_anchor == other.m_anchor
           && m_transform == other.m_transform && m_geometry == other.m_geometry
           && m_textBody == other.m_textBody && m_children.size() == other.m_children.size()
           && m_properties == other.m_properties
           && m_unmodelledProperties == other.m_unmodelledProperties;
}

bool operator==(const Object &a, const Object &b) {
    std::vector<std::pair<const Object *, const Object *>> pending{{&a, &b}};
    while (!pending.empty()) {
        const auto [left, right] = pending.back();
        pending.pop_back();
        if (!left->ownFieldsEqual(*right))
            return false;
        // Sizes are known to match here, so the right-hand index stays in range. Members are
        // paired by position, so the same members in another order are unequal.
        for (std::size_t i = 0; i < left->m_children.size(); ++i)
            pending.emplace_back(&left->m_children[i], &right->m_children[i]);
    }
    return true;
}

void Object::hashOwnFields(Hasher &hasher) const noexcept {
    hasher.add(m_kind).add(std::string_view(m_sourceElement));
    detail::hashField(hasher, m_sourceID);
    detail::hashField(hasher, m_name);
    detail::hashField(hasher, m_anchor);
    detail::hashField(hasher, m_transform);
    detail::hashField(hasher, m_geometry);
    detail::hashField(hasher, m_textBody);
    // The member count stands for the members here; they follow in document order, depth
    // first, so the walk fixes the tree's shape.
    hasher.add(m_children.size());
    detail::addList(hasher, m_properties);
    detail::addList(hasher, m_unmodelledProperties);
}

// Members are pushed last to first so that the first is popped first. With A holding B and C, and
// B holding D, the order is A, B, D, C. The counts tell shapes apart: A holding B holding C adds
// 1, 1, 0, while A holding both B and C adds 2, 0, 0.
std::size_t Object::hash() const noexcept {
    Hasher hasher;
    std::vector<const Object *> pending{this};
    while (!pending.empty()) {
        const Object *object = pending.back();
        pending.pop_back();
        object->hashOwnFields(hasher);
        for (auto child = object->m_children.rbegin(); child != object->m_children.rend(); ++child)
            pending.push_back(&*child);
    }
    return hasher.value();
}

bool DrawingInfo::hasUnmodelledProperties() const {
    // Kinds are compared by their text. A drawing without objects gives false, and so does one
    // whose only listed features belong to groups.
    for (const Object &object : objects)
        if (object.kind() != Object::Kind::group() && !object.unmodelledProperties().empty())
            return true;
    return false;
}

} // namespace zedaridev

std::size_t std::hash<zedaridev::DrawingInfo::Property>::operator()(
    const zedaridev::DrawingInfo::Property &property) const noexcept {
    zedaridev::Hasher hasher;
    hasher.add(std::string_view(property.name)).add(std::string_view(property.xml));
    // The same XML text under different prefix bindings is a different property, so the bindings
    // are hashed along with it.
    zedaridev::detail::addTextMap(hasher, property.namespaces);
    return hasher.value();
}

std::size_t
std::hash<zedaridev::DrawingInfo>::operator()(const zedaridev::DrawingInfo &info) const noexcept {
    zedaridev::Hasher hasher;
    hasher.add(std::string_view(info.part));
    zedaridev::detail::addList(hasher, info.objects);
    return hasher.value();
}
