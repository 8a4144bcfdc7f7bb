// Groups of the RERERE write: the reshaping of the group tree of a model
// that came from UG or NX (nested groups more than two levels deep are
// detached and every standalone entity gathered into one top group "DB"),
// done once before anything is written, and the group writer, which writes
// the members of a gco group into a database group and calls itself for
// nested groups. Member ids come from the model and are checked; a group
// that holds itself, directly or through others, is refused.
#include "rerere/driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"
#include "rerere/writer.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

constexpr int TOP_GROUP_LAYER = 0;

// A live group record of the block with its data, else null.
Gco_detail *group_of(Gco_data *gco_data, int num_ents, int id)
{
    return static_cast<Gco_detail *>(rerere_entity_of(gco_data, num_ents, id, GCO_GROUP));
}

int member_count(const Gco_detail *group) { return group->gco_ids && group->num_ents > 0 ? group->num_ents : 0; }

bool has_header(Gco_data *gco_data, int num_ents, int id)
{
    return id >= 0 && id < num_ents && gco_data[id].header != nullptr;
}

// The groups whose members are being walked, outermost first: a member
// group already among them closes a cycle.
bool on_path(const std::vector<int> &path, int id) { return std::find(path.begin(), path.end(), id) != path.end(); }

std::vector<int> &flatten_path = rerere_state.flatten_path;
std::vector<int> &write_path = rerere_state.write_path;

}  // namespace

namespace {

// The group record that create_top_group appends (he_id its own index,
// layer 0, realm 'm', status and visibility 'y'), tagged with name when
// one is given. The slot must be free; -1 when memory ran out.
int append_group_record(GCO_block_struct *block, char usage, const char *name)
{
    const int id = block->num_ents;
    Gco_data &r = block->gco_data[id];
    r.header = create_entity_header(600, GCO_GROUP, TOP_GROUP_LAYER, 'm', 'y', 'y', usage);
    r.entity = create_detail(2);
    if (!r.header || !r.entity) {
        free_entity_header(&r.header);
        if (r.entity) {
            Gco_detail *detail = static_cast<Gco_detail *>(r.entity);
            free_detail(&detail);
            r.entity = nullptr;
        }
        return -1;
    }
    r.he_id = id;
    block->num_ents++;
    if (name && add_tag_attribute(block->gco_data, id, name) == -1) return -1;
    return id;
}

}  // namespace

// ---- NX group reshaping ------------------------------------------------------------------------------

int prepare_nx_groups(GCO_block_struct *block)
{
    for (int id = 0; id < block->num_ents; ++id) {
        const Gco_entity_header *h = block->gco_data[id].header;
        if (!h || h->usage != 'n' || h->entity_type != GCO_GROUP) continue;
        int max_depth = -1;
        flatten_nested_groups(block, id, 0, &max_depth);
    }
    return create_top_group(block, "DB");
}

void flatten_nested_groups(GCO_block_struct *block, int group_id, int depth, int *max_depth)
{
    Gco_data *gco_data = block->gco_data;
    Gco_detail *group = group_of(gco_data, block->num_ents, group_id);
    if (!group || on_path(flatten_path, group_id)) return;
    flatten_path.push_back(group_id);

    bool group_members = false;
    const int n = member_count(group);
    for (int k = 0; k < n; ++k) {
        const int member = group->gco_ids[k];
        if (!has_header(gco_data, block->num_ents, member)) continue;
        Gco_entity_header *h = gco_data[member].header;
        if (h->usage != 'g' || h->entity_type != GCO_GROUP) continue;
        add_named_int_attribute(gco_data, member, "PARENT_GROUP_ID", group_id, ATTR_UNKNOWN);
        flatten_nested_groups(block, member, depth + 1, max_depth);
        if (*max_depth - depth >= 2) {
            group->gco_ids[k] = -1;
            h->usage = 'n';
        }
        group_members = true;
    }

    int kept = 0;
    for (int k = 0; k < n; ++k)
        if (group->gco_ids[k] != -1) group->gco_ids[kept++] = group->gco_ids[k];
    if (n > 0) group->num_ents = kept;

    if (!group_members && *max_depth < depth) *max_depth = depth;
    flatten_path.pop_back();
}

int create_top_group(GCO_block_struct *block, const char *name)
{
    std::vector<int> standalone;
    for (int id = 0; id < block->num_ents; ++id) {
        const Gco_entity_header *h = block->gco_data[id].header;
        if (h && h->usage == 'n' && h->entity_type != GCO_DESIGN) standalone.push_back(id);
    }
    if (standalone.empty()) return 0;

    const bool wrappers = rerere_state.create_dummy_groups;
    const long long needed = 1 + (wrappers ? static_cast<long long>(standalone.size()) : 0);
    if (block->num_ents + needed > block->nalloc && grow_gco_data(block, static_cast<int>(needed)) != 0) {
        print_progress_error("Memory allocation error\n");
        return -1;
    }
    const int top = append_group_record(block, 'n', name);
    if (top < 0) {
        print_progress_error("Memory allocation error\n");
        return -1;
    }

    for (int id : standalone) {
        Gco_data *gco_data = block->gco_data;
        int held = id;
        if (wrappers && gco_data[id].header->entity_type != GCO_GROUP) {
            // The wrapper carries the entity's name, so that the entity ends
            // inside a database group of its own name.
            char *tag = get_tag_attribute(gco_data, id);
            const int wrapper = append_group_record(block, 'g', tag);
            std::free(tag);
            if (wrapper < 0 || add_group_member(block->gco_data, wrapper, id) != 0) {
                print_progress_error("Memory allocation error\n");
                return -1;
            }
            held = wrapper;
        }
        if (add_group_member(block->gco_data, top, held) != 0) {
            print_progress_error("Memory allocation error\n");
            return -1;
        }
    }
    return 0;
}

// ---- the group writer ------------------------------------------------------------------------------------

DbasisRelPtr create_rerere_db_group(DbasisDatabase *db, const DbasisEntry &entry, int group_id)
{
    DbasisErrorDescription err;
    DbasisRelPtr created = DbasisM::create_group(entry, &err, 0, 0, 0);
    if (!err.is_error() && !created.is_null()) return created;
    print_progress_error("Error: %s ...\n", err.get_message());
    print_progress_error("  ... whilst converting Group gco id %d\n", group_id);
    rerere_error_flag = 1;
    rerere_entity_stats[DBASIS_GROUP][RERERE_FAILED]++;
    DbasisMTransaction::end_transaction(db, 0, true, 0);
    return DbasisRelPtr();
}

namespace {

// A nested group as a database group inside the context's group, and its
// members inside that. The result of the member write (0 or -1); -2 when
// the database group could not be created (already reported).
int write_nested_group(DbasisDatabase *db, DbasisEntry &entry, int parent, int member, Gco_data *gco_data,
                       int *id_map, int num_ents, int *written_id)
{
    DbasisMTransaction::begin_transaction(db, false, 0);
    entry.set_layer_number(gco_data[member].header->layer_number);
    DbasisRelPtr created = create_rerere_db_group(db, entry, parent);
    if (created.is_null()) return -2;
    DbasisEntity group = DbasisEntity::cast(created);
    if (translator_options.write_material != 0) write_rerere_display(entry, group, gco_data, member);
    write_rerere_name(group, gco_data, member);
    *written_id = group.get_id();
    DbasisMTransaction::end_transaction(db, 1, true, 0);

    const DbasisRelPtr outer = entry.get_group();
    entry.set_group(created);
    int result = write_rerere_group(db, entry, member, gco_data, id_map, num_ents);
    rerere_entity_stats[DBASIS_GROUP][result != 0 ? RERERE_FAILED : RERERE_SUBORDINATE]++;
    entry.set_group(outer);
    return result;
}

}  // namespace

int write_rerere_group(DbasisDatabase *db, DbasisEntry entry, int group_id, Gco_data *gco_data, int *id_map,
                       int num_ents)
{
    Gco_detail *group = group_of(gco_data, num_ents, group_id);
    if (!group) return 0;
    if (on_path(write_path, group_id)) {
        print_progress_error("Error: Group gco id %d holds itself, members not written again\n", group_id);
        rerere_error_flag = 1;
        return -1;
    }
    write_path.push_back(group_id);

    // Solids in a pass of their own before the other members, as in the
    // driver.
    const int n = member_count(group);
    for (int k = 0; k < n; ++k) {
        const int member = group->gco_ids[k];
        if (!has_header(gco_data, num_ents, member)) continue;
        write_rerere_solid_entity(entry, member, gco_data, num_ents, id_map, 1);
    }

    for (int k = 0; k < n; ++k) {
        const int member = group->gco_ids[k];
        if (!has_header(gco_data, num_ents, member) || gco_data[member].he_id < 0) continue;
        const int type = gco_data[member].header->entity_type;
        if (type == GCO_GROUP) {
            int written_id = -1;
            int result = write_nested_group(db, entry, group_id, member, gco_data, id_map, num_ents, &written_id);
            if (result == -2) {
                write_path.pop_back();
                return -1;
            }
            finish_rerere_write(db, member, "group", result, written_id, 1, 0, 0);
            continue;
        }
        const Rerere_dispatch *writer = find_rerere_writer(type);
        if (writer) write_rerere_dispatched(entry, member, gco_data, writer, 0);
    }
    write_path.pop_back();
    return 0;
}
