// Result stacks: the numbered lists through which the emulated interface
// answers with several items (the faces of a skin, the parents of a
// feature, the members of a symbol). The feature and skin readers fill them,
// their callers read them back element by element and delete them.
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_read.h"

#include <cstdlib>
#include <cstring>

Cat_stack_store *&cat_stack_store = cat_read_state.model.stack_store;

namespace {

constexpr int STACK_GROWTH = 100;
constexpr int STACK_STATUS_NO_STORE = 1997;
constexpr int STACK_STATUS_BAD_STACK = 199;
constexpr int STACK_STATUS_EMPTY_SLOT = 196;
constexpr int STACK_STATUS_BAD_ELEMENT = 196;
constexpr int STACK_STATUS_LENGTH = 197;
constexpr int STACK_STATUS_NO_MEMORY = 1998;

void free_stack(Cat_stack *stack)
{
    if (!stack) return;
    std::free(stack->data);
    std::free(stack);
}

void free_store(void)
{
    if (!cat_stack_store) return;
    for (int k = 0; k < cat_stack_store->nslots; ++k) free_stack(cat_stack_store->slots[k]);
    std::free(cat_stack_store->slots);
    std::free(cat_stack_store);
    cat_stack_store = nullptr;
}

}  // namespace

void reset_cat_stacks(void) { free_store(); }

namespace {

Cat_stack *stack_at(int number)
{
    if (!cat_stack_store || number < 1 || number > cat_stack_store->nslots) return nullptr;
    return cat_stack_store->slots[number - 1];
}

// A new empty stack in the first empty slot (or a new last slot); its number.
int new_stack(int length)
{
    int slot = 0;
    while (slot < cat_stack_store->nslots && cat_stack_store->slots[slot]) ++slot;
    if (slot == cat_stack_store->nslots) {
        auto **slots = static_cast<Cat_stack **>(
            std::realloc(cat_stack_store->slots, sizeof(Cat_stack *) * static_cast<size_t>(slot + 1)));
        if (!slots) return 0;
        cat_stack_store->slots = slots;
        cat_stack_store->slots[slot] = nullptr;
        cat_stack_store->nslots = slot + 1;
    }
    auto *stack = static_cast<Cat_stack *>(std::calloc(1, sizeof(Cat_stack)));
    if (!stack) return 0;
    stack->data = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(length) * STACK_GROWTH));
    if (!stack->data) {
        std::free(stack);
        return 0;
    }
    stack->length = length;
    stack->capacity = STACK_GROWTH;
    cat_stack_store->slots[slot] = stack;
    return slot + 1;
}

}  // namespace

// The push side of the stacks. A store that does not exist yet is made with
// stack 1, whatever number the caller held; number 0 asks for a new stack in
// the first empty slot; a number beyond the slots is passed over. The push
// is also known as feat_list_append; it keeps the name that goes with the
// store's layout and its readers (cat_stack_info, cat_stack_element,
// cat_stack_delete).
int cat_stack_push(int length, int *stack, const void *source)
{
    // Elements of no length cannot be stored or read back.
    if (length <= 0) return STACK_STATUS_LENGTH;
    if (!cat_stack_store) {
        cat_stack_store = static_cast<Cat_stack_store *>(std::calloc(1, sizeof(Cat_stack_store)));
        if (!cat_stack_store) return STACK_STATUS_NO_MEMORY;
        *stack = 0;
    }
    if (*stack == 0) {
        const int number = new_stack(length);
        if (number == 0) return STACK_STATUS_NO_MEMORY;
        Cat_stack *made = stack_at(number);
        std::memcpy(made->data, source, static_cast<size_t>(length));
        made->count = 1;
        *stack = number;
        return 0;
    }
    if (*stack < 0 || *stack > cat_stack_store->nslots) return 0;
    Cat_stack *target = stack_at(*stack);
    if (!target) return STACK_STATUS_EMPTY_SLOT;
    if (target->length != length) return STACK_STATUS_LENGTH;
    // The data area is raised as soon as the count reaches the capacity, so
    // that it always has room for the next element.
    if (target->count + 1 >= target->capacity) {
        const size_t bytes = static_cast<size_t>(target->capacity + STACK_GROWTH) * static_cast<size_t>(length);
        auto *data = static_cast<unsigned char *>(std::realloc(target->data, bytes));
        if (!data) return STACK_STATUS_NO_MEMORY;
        target->data = data;
        target->capacity += STACK_GROWTH;
    }
    std::memcpy(target->data + static_cast<size_t>(target->count) * static_cast<size_t>(length), source,
                static_cast<size_t>(length));
    ++target->count;
    return 0;
}

void cat_stack_info(const int *stack, int *length, int *count, int *status)
{
    if (!cat_stack_store) {
        *status = STACK_STATUS_NO_STORE;
        return;
    }
    const Cat_stack *target = stack_at(*stack);
    if (!target) {
        *status = STACK_STATUS_BAD_STACK;
        return;
    }
    *length = target->length;
    *count = target->count;
    *status = 0;
}

void cat_stack_element(const int *stack, const int *n, void *destination, int *status)
{
    if (!cat_stack_store) {
        *status = STACK_STATUS_NO_STORE;
        return;
    }
    const Cat_stack *target = stack_at(*stack);
    if (!target) {
        *status = STACK_STATUS_BAD_STACK;
        return;
    }
    if (*n < 1 || *n > target->count) {
        *status = STACK_STATUS_BAD_ELEMENT;
        return;
    }
    std::memcpy(destination, target->data + static_cast<size_t>(*n - 1) * static_cast<size_t>(target->length),
                static_cast<size_t>(target->length));
    *status = 0;
}

void cat_stack_delete(const int *stack, int *status)
{
    *status = 0;
    if (!cat_stack_store) return;
    const int s = *stack;
    if (s == 0) {
        free_store();
        return;
    }
    if (s < 1 || s > cat_stack_store->nslots) {
        *status = STACK_STATUS_NO_STORE;
        return;
    }
    free_stack(cat_stack_store->slots[s - 1]);
    cat_stack_store->slots[s - 1] = nullptr;
    if (s == cat_stack_store->nslots) {
        --cat_stack_store->nslots;
        if (cat_stack_store->nslots > 0) {
            auto **slots = static_cast<Cat_stack **>(
                std::realloc(cat_stack_store->slots, sizeof(Cat_stack *) * static_cast<size_t>(cat_stack_store->nslots)));
            if (slots) cat_stack_store->slots = slots;
        }
    }
    bool any = false;
    for (int k = 0; k < cat_stack_store->nslots; ++k)
        if (cat_stack_store->slots[k]) any = true;
    if (!any) free_store();
}
