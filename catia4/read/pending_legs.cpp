// PENDING: the CATIA V4 model reader (model open, workspace traversal and
// element decoders, assembly and session reads, mask file) replaces these
// stand-ins. Each gives the neutral failure its caller already handles.
#include "catia4/read/cat_read.h"

int open_cat_model_checked(char *title, const char *path, int report)
{
    // PENDING: opens and checks the model file; until then no model can be opened.
    (void)path;
    (void)report;
    if (title) title[0] = '\0';
    return -1;
}

void print_cat_title(char *title)
{
    // PENDING: prints the model title once models can be opened.
    (void)title;
}

int read_catasm_gco(const char *name, GCO_block_struct *block)
{
    // PENDING: reads the assembly and its models into the block.
    (void)name;
    (void)block;
    return -1;
}

int read_catses_gco(const char *name, GCO_block_struct *block)
{
    // PENDING: reads the session and its models into the block.
    (void)name;
    (void)block;
    return -1;
}

int get_cat_gco(GCO_block_struct *block)
{
    // PENDING: walks the open model's workspaces into the block.
    (void)block;
    return -1;
}

void end_cat_read(void)
{
    // PENDING: releases the reader's buffers.
}

int read_mask_file(const char *path)
{
    // PENDING: the mask file reader; an empty path means no mask file.
    if (!path || !*path) return 0;
    return -1;
}

void add_set_mask(const char *name, int value)
{
    // PENDING: set mask list of the mask file reader.
    (void)name;
    (void)value;
}

void set_default_set_mask(int value)
{
    // PENDING: set mask list of the mask file reader.
    (void)value;
}

void add_tag_mask(const char *name, int value)
{
    // PENDING: tag mask list of the mask file reader.
    (void)name;
    (void)value;
}

void set_default_tag_mask(int value)
{
    // PENDING: tag mask list of the mask file reader.
    (void)value;
}

void print_set_mask_table(void)
{
    // PENDING: prints the set mask rows once sets are read.
}

void print_tag_mask_table(FILE *file)
{
    // PENDING: prints the tag mask rows once tags are read.
    (void)file;
}
