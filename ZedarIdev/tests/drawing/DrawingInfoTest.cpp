/*
 * Checks `DrawingInfo` and its tree of objects, in which a group owns its members by value. Small
 * trees show which objects count as having unmodelled properties and which differences equality
 * and hashing must notice. A chain of 20,000 groups then goes through copying, assignment,
 * comparison, hashing and destruction on a thread with a small stack. Recursion there would
 * overflow the stack and end the whole test process instead of failing one expectation.
 */
#include "ZedarIdev/drawing/DrawingInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <string_view>
#include <utility>
#include <vector>

#include <pthread.h>

using namespace zedaridev;

namespace {

using Object = DrawingInfo::Object;
using ObjectKind = Object::Kind;

// Lists of objects move their elements when they grow; the destructor relies on moved-from
// objects having no members.
static_assert(std::is_nothrow_move_constructible_v<Object>);
// `std::vector` moves its elements on growth only if the move constructor cannot throw; otherwise
// it copies them where it can, and here each copy would duplicate a whole subtree. The helper
// below also relies on cheap move assignment when it replaces `current` at each level.
static_assert(std::is_nothrow_move_assignable_v<Object>);

// Builds an object whose other fields are fixed, so two results differ only in kind, unmodelled
// list or children. The helper takes the unmodelled list before the children, while the
// constructor wants the children first.
Object object(ObjectKind kind, std::vector<std::string> unmodelled = {},
              std::vector<Object> children = {}) {
    return Object(std::move(kind), "sp", "2", "Shape 1", std::nullopt, "rect", std::nullopt,
                  std::move(children), {}, std::move(unmodelled));
}

// A chain of groups `depth` deep ending in one shape named `leaf`.
Object nestedGroups(int depth, std::string leaf) {
    // The chain is built from the inside out in a loop, so building it needs no recursion. Depth 0
    // returns the bare shape, and depth 2 returns a group holding a group holding the shape.
    Object current(ObjectKind::shape(), "sp", std::nullopt, std::move(leaf), std::nullopt,
                   std::nullopt, std::nullopt, {}, {}, {});
    for (int level = 0; level < depth; ++level) {
        std::vector<Object> members;
        // The member is moved in with `push_back` because an initializer list would copy it, and
        // copying the chain so far at each level would make the work grow with the square of the
        // depth.
        members.push_back(std::move(current));
        current = Object(ObjectKind::group(), "grpSp", std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, std::move(members), {}, {});
    }
    return current;
}

} // namespace

TEST(DrawingInfo, UnmodelledPropertiesCountOnlyForTopLevelNonGroups) {
    const std::vector<std::string> rotation = {"rotation or reflection"};
    struct Case {
        std::string_view name;
        std::vector<Object> objects;
        bool expected;
    };
    // A listed feature counts for a top-level shape or for a kind that is not known, and one such
    // object among several is enough. The last two rows show that a group's own list and its
    // members' lists are both ignored.
    const Case cases[] = {
        {"no objects", {}, false},
        {"plain shape", {object(ObjectKind::shape())}, false},
        {"shape listing a feature",
         {object(ObjectKind::shape()), object(ObjectKind::shape(), rotation)},
         true},
        {"unknown kind listing a feature", {object(ObjectKind{"unknown"}, rotation)}, true},
        {"group listing a feature", {object(ObjectKind::group(), rotation)}, false},
        {"member of a group",
         {object(ObjectKind::group(), {}, {object(ObjectKind::shape(), rotation)})},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((DrawingInfo{"xl/drawings/drawing1.xml", c.objects}).hasUnmodelledProperties(),
                  c.expected);
    }
}

TEST(DrawingInfo, ObjectsCompareEveryFieldIncludingAnchorAndMembers) {
    const std::hash<DrawingInfo> hash;
    const DrawingInfo info{"xl/drawings/drawing1.xml",
                           {object(ObjectKind::group(), {},
                                   {object(ObjectKind::shape()), object(ObjectKind::image())})}};
    const DrawingInfo copy = info;
    EXPECT_EQ(copy, info);
    EXPECT_EQ(hash(copy), hash(info));

    DrawingInfo anchored = info;
    EXPECT_FALSE(anchored.objects[0].anchor().has_value());
    // Copying `info` must also copy its objects. If they were shared, this change would show up in
    // `info` too and the comparison below would find the two equal.
    anchored.objects[0].setAnchor(DrawingAnchor::absolute(0, 0, 1, 1));
    DrawingInfo reordered{info.part,
                          {object(ObjectKind::group(), {},
                                  {object(ObjectKind::image()), object(ObjectKind::shape())})}};
    // This holds the same three objects in the same order, but with the members beside the group
    // instead of inside it. A hash that only walked the objects in sequence, without mixing in the
    // nesting, would give the same result for both.
    DrawingInfo flattened{
        info.part,
        {object(ObjectKind::group()), object(ObjectKind::shape()), object(ObjectKind::image())}};
    DrawingInfo otherPart{"xl/drawings/drawing2.xml", info.objects};
    for (const DrawingInfo *changed : {&anchored, &reordered, &flattened, &otherPart}) {
        EXPECT_NE(*changed, info);
        EXPECT_NE(hash(*changed), hash(info));
    }
}

// Runs `body` on a thread with a 512 KiB stack, far too small for a walk that recurses once per
// level of the trees below.
void onSmallStack(void (*body)()) {
    pthread_attr_t attributes;
    // A failed `ASSERT_EQ` returns from this function only, so the caller carries on and the
    // failure is recorded.
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 512 * 1024), 0);
    pthread_t thread;
    // The thread start routine takes a single `void *`, so the function pointer travels through it
    // and is cast back here. This is why `body` is a plain function pointer and can only be given
    // a lambda without captures.
    auto run = [](void *argument) -> void * {
        reinterpret_cast<void (*)()>(argument)();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, reinterpret_cast<void *>(body)), 0);
    // Joining makes the test wait until the body has finished and its local trees have been
    // destroyed on the small stack.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Groups nest as deep as a drawing's XML allows, and deeper: copying, comparing, hashing and
// destroying must not recurse per level.
TEST(DrawingInfo, DeepGroupsAreCopiedComparedHashedAndDestroyedWithoutRecursion) {
    onSmallStack([] {
        // 512 KiB spread over 20,000 levels leaves about 26 bytes per level, less than a recursive
        // call needs.
        constexpr int depth = 20'000;
        const std::hash<Object> hash;
        const Object deep = nestedGroups(depth, "leaf");
        Object copy = deep;
        EXPECT_TRUE(copy == deep);
        EXPECT_EQ(hash(copy), hash(deep));

        // The two chains differ only in the name of the innermost shape, so comparing and hashing
        // must get to the very bottom to tell them apart.
        const Object otherLeaf = nestedGroups(depth, "other");
        EXPECT_FALSE(otherLeaf == deep);
        EXPECT_NE(hash(otherLeaf), hash(deep));

        // Assigning over a filled tree covers two walks at once: the old chain is released and the
        // new one is copied.
        copy = otherLeaf;
        EXPECT_TRUE(copy == otherLeaf);

        DrawingInfo info{"xl/drawings/drawing1.xml", {}};
        // Moving hands the chain over without another copy. The list inside `DrawingInfo` must
        // then copy, compare and destroy it without recursion as well.
        info.objects.push_back(std::move(copy));
        const DrawingInfo infoCopy = info;
        EXPECT_EQ(infoCopy, info);
    });
}
