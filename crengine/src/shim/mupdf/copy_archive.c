/* The prepared copy of an EPUB as MuPDF reads it.
 *
 * MuPDF 1.21's EPUB reader walks. Its ZIP archive looks a name up by
 * walking the whole directory (each chapter's file as the chapter is
 * parsed, each stylesheet and picture a chapter names); its package reader
 * looks each spine item up by walking the manifest from its first item; and
 * its page count and page load walk the spine from its first chapter to
 * the one asked for. In a book of 60,000 chapters each walk is some 30,000
 * steps, for every chapter: `--words` took 177 s where the same text in 60
 * chapters took 11.8 s. No order of the files or of the package ends those
 * walks sooner (n names take n places, and a walk to the k-th takes k
 * steps), and the spine's walks are inside MuPDF. So the book goes to MuPDF
 * in parts: each part an EPUB document of at most PART_CHAPTERS chapters,
 * with a container and a package of its own, over one table of the copy's
 * members looked up by hash (the members as the shim wrote them, handed
 * over with the copy: nothing here reads a ZIP's directory). MuPDF
 * 1.21 opens an EPUB from a stream only through
 * fz_open_zip_archive_with_stream, with no way to hand it an archive, so
 * the link wraps that one call (--wrap, crengine/CMakeLists.txt): a part's
 * stream gets the part's archive, any other stream MuPDF's own ZIP reader.
 *
 * Names and reads are MuPDF's: a name is looked up as its ZIP reader looks
 * it up (one leading "/" left out, ASCII letters of either case alike, the
 * first of equal names), a member is read as it reads one, and the spine
 * is its package reader's, so chapter n of the parts is MuPDF's chapter n
 * of the whole copy. */
#include "copy_archive.h"
#include "mu_internal.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>
#include <zlib.h>

/* The part's own package, beside the container that names it. */
#define PART_PACKAGE "META-INF/velmar-part.opf"
#define CONTAINER "META-INF/container.xml"

typedef struct copy_member {
    char* name;
    uint64_t data, csize, usize; /* data: where its bytes start, or its local header */
    int method, at_header;
} copy_member;

/* Names to indexes by open addressing; a slot of -1 is free. */
typedef struct name_table {
    int* slots;
    unsigned mask;
} name_table;

struct mu_copy {
    int refs;
    fz_stream* file;
    copy_member* members;
    int count;
    name_table names; /* case folded, as MuPDF's ZIP reader compares names */
    char** spine;     /* each chapter's file, as MuPDF names it */
    int* first_of;    /* the first chapter of the same member */
    int chapters;
};

static unsigned fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32u : c; }

static unsigned name_hash(const char* s, int folded) {
    unsigned h = 2166136261u;
    for (; *s; s++) h = (h ^ (folded ? fold((unsigned char)*s) : (unsigned char)*s)) * 16777619u;
    return h;
}

static int names_equal(const char* a, const char* b, int folded) {
    if (!folded) return strcmp(a, b) == 0;
    for (; *a && *b; a++, b++)
        if (fold((unsigned char)*a) != fold((unsigned char)*b)) return 0;
    return *a == *b;
}

static void table_make(fz_context* ctx, name_table* t, int entries) {
    unsigned size = 16;
    while (size < 2u * (unsigned)entries && size < (1u << 30)) size *= 2;
    t->slots = fz_malloc_array(ctx, size, int);
    memset(t->slots, 0xFF, sizeof(int) * size);
    t->mask = size - 1;
}

/* The index under key, or -1; with add >= 0, add goes in when key is not
 * there yet (the first of equal keys stays). */
static int table_find(const name_table* t, const char* key, int folded, const char* (*key_of)(void*, int), void* user,
                      int add) {
    unsigned at = name_hash(key, folded) & t->mask;
    for (;;) {
        int i = t->slots[at];
        if (i < 0) {
            if (add >= 0) t->slots[at] = add;
            return add >= 0 ? add : -1;
        }
        if (names_equal(key_of(user, i), key, folded)) return i;
        at = (at + 1) & t->mask;
    }
}

static const char* member_name(void* user, int i) { return ((mu_copy*)user)->members[i].name; }

static copy_member* find_member(mu_copy* c, const char* name) {
    if (name[0] == '/') name++;
    int i = table_find(&c->names, name, 1, member_name, c, -1);
    return i < 0 ? NULL : &c->members[i];
}

/* The copy's members as the shim wrote them, into c->members, with the
 * table of their names. Throws on a member MuPDF's reader would refuse. */
static void take_members(fz_context* ctx, mu_copy* c, const mu_member* members, int count) {
    if (count > INT_MAX / 2) fz_throw(ctx, FZ_ERROR_GENERIC, "too many zip entries");
    c->members = fz_malloc_array(ctx, count ? count : 1, copy_member);
    for (int i = 0; i < count; i++) {
        const mu_member* from = &members[i];
        if (from->size > INT32_MAX || from->stored > INT32_MAX)
            fz_throw(ctx, FZ_ERROR_GENERIC, "zip archive entry larger than 2 GB");
        if (from->method != 0 && from->method != 8) fz_throw(ctx, FZ_ERROR_GENERIC, "unknown zip method: %d", from->method);
        copy_member* m = &c->members[c->count];
        m->name = fz_malloc(ctx, from->name_len + 1);
        memcpy(m->name, from->name, from->name_len);
        m->name[from->name_len] = 0;
        m->data = from->data;
        m->csize = from->stored;
        m->usize = from->size;
        m->method = from->method;
        m->at_header = from->at_header;
        c->count++;
    }
    table_make(ctx, &c->names, c->count);
    for (int i = 0; i < c->count; i++) (void)table_find(&c->names, c->members[i].name, 1, member_name, c, i);
}

/* A member's bytes, read as MuPDF's ZIP reader reads them: stored, or
 * inflated into what the directory says it holds. */
static uint16_t le16(const unsigned char* p) { return (uint16_t)(p[0] | p[1] << 8); }

static fz_buffer* read_member(fz_context* ctx, mu_copy* c, const copy_member* m) {
    fz_stream* file = c->file;
    fz_seek(ctx, file, (int64_t)m->data, SEEK_SET);
    if (m->at_header) {
        /* Past its local header, by the lengths of its own name and extra
         * field, as MuPDF's reader goes past it. */
        unsigned char head[30];
        if (fz_read(ctx, file, head, 30) != 30 || memcmp(head, "PK\3\4", 4) != 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "wrong zip local file signature");
        if (le16(head + 6) & 1) fz_throw(ctx, FZ_ERROR_GENERIC, "zip content is encrypted");
        fz_seek(ctx, file, le16(head + 26) + le16(head + 28), SEEK_CUR);
    }
    /* One byte more, for the callers that end the bytes with a zero. */
    fz_buffer* out = fz_new_buffer(ctx, (size_t)m->usize + 1);
    unsigned char* packed = NULL;
    fz_var(packed);
    fz_try(ctx) {
        if (m->method == 0) {
            out->len = fz_read(ctx, file, out->data, (size_t)m->usize);
        } else {
            packed = fz_malloc(ctx, m->csize ? (size_t)m->csize : 1);
            const size_t got = fz_read(ctx, file, packed, (size_t)m->csize);
            z_stream z;
            memset(&z, 0, sizeof z);
            z.next_in = packed;
            z.avail_in = (uInt)got;
            z.next_out = out->data;
            z.avail_out = (uInt)m->usize;
            if (inflateInit2(&z, -15) != Z_OK) fz_throw(ctx, FZ_ERROR_GENERIC, "zlib inflateInit2 error");
            const int code = inflate(&z, Z_FINISH);
            inflateEnd(&z);
            if (code != Z_STREAM_END) fz_throw(ctx, FZ_ERROR_GENERIC, "zlib inflate error: %s", z.msg ? z.msg : "?");
            out->len = (size_t)m->usize - z.avail_out;
        }
    }
    fz_always(ctx) fz_free(ctx, packed);
    fz_catch(ctx) {
        fz_drop_buffer(ctx, out);
        fz_rethrow(ctx);
    }
    return out;
}

/* A member by name as MuPDF asks for it (the name cleaned first), or NULL. */
static fz_buffer* read_named(fz_context* ctx, mu_copy* c, const char* name) {
    char* clean = fz_cleanname(fz_strdup(ctx, name));
    const copy_member* m = find_member(c, clean);
    fz_free(ctx, clean);
    return m ? read_member(ctx, c, m) : NULL;
}

typedef struct manifest_ids {
    const char** ids;
} manifest_ids;

static const char* manifest_id(void* user, int i) { return ((manifest_ids*)user)->ids[i]; }

typedef struct spine_read {
    fz_buffer* buf;
    fz_xml_doc* container;
    fz_xml_doc* package;
    name_table ids;
    manifest_ids manifest;
    const char** hrefs;
    int* first_chapter;
} spine_read;

/* The spine as MuPDF's package reader reads it (epub_parse_header): the
 * container's first root file, its manifest's first item of each id, each
 * item of the spine whose id is there (linear or not) as the file its
 * href names from the package's folder. NULL when MuPDF would not read a
 * spine from it: MuPDF then says why. */
static int read_spine(fz_context* ctx, mu_copy* c, spine_read* r) {
    if (find_member(c, "META-INF/rights.xml") || find_member(c, "META-INF/encryption.xml")) return 0;
    r->buf = read_named(ctx, c, CONTAINER);
    if (!r->buf) return 0;
    r->container = fz_parse_xml(ctx, r->buf, 0);
    fz_drop_buffer(ctx, r->buf);
    r->buf = NULL;
    fz_xml* container = fz_xml_find(fz_xml_root(r->container), "container");
    fz_xml* rootfile = fz_xml_find_down(fz_xml_find_down(container, "rootfiles"), "rootfile");
    const char* full_path = fz_xml_att(rootfile, "full-path");
    if (!full_path) return 0;
    char base_uri[2048];
    fz_dirname(base_uri, full_path, sizeof base_uri);
    r->buf = read_named(ctx, c, full_path);
    if (!r->buf) return 0;
    r->package = fz_parse_xml(ctx, r->buf, 0);
    fz_drop_buffer(ctx, r->buf);
    r->buf = NULL;
    fz_xml* package = fz_xml_find(fz_xml_root(r->package), "package");
    fz_xml* manifest = fz_xml_find_down(package, "manifest");
    fz_xml* spine = fz_xml_find_down(package, "spine");
    int items = 0, refs = 0;
    for (fz_xml* it = fz_xml_find_down(manifest, "item"); it; it = fz_xml_find_next(it, "item")) items++;
    for (fz_xml* it = fz_xml_find_down(spine, "itemref"); it; it = fz_xml_find_next(it, "itemref")) refs++;
    if (refs == 0) return 0;
    r->manifest.ids = fz_malloc_array(ctx, items ? items : 1, const char*);
    r->hrefs = fz_malloc_array(ctx, items ? items : 1, const char*);
    table_make(ctx, &r->ids, items);
    int n = 0;
    for (fz_xml* it = fz_xml_find_down(manifest, "item"); it; it = fz_xml_find_next(it, "item")) {
        const char* id = fz_xml_att(it, "id");
        if (!id) continue;
        r->manifest.ids[n] = id;
        r->hrefs[n] = fz_xml_att(it, "href");
        if (table_find(&r->ids, id, 0, manifest_id, &r->manifest, n) == n) n++;
    }
    c->spine = fz_malloc_array(ctx, refs, char*);
    c->first_of = fz_malloc_array(ctx, refs, int);
    /* The chapter that first reads each member, by member. */
    r->first_chapter = fz_malloc_array(ctx, c->count ? c->count : 1, int);
    memset(r->first_chapter, 0xFF, sizeof(int) * (size_t)(c->count ? c->count : 1));
    for (fz_xml* it = fz_xml_find_down(spine, "itemref"); it; it = fz_xml_find_next(it, "itemref")) {
        const char* idref = fz_xml_att(it, "idref");
        const int i = idref ? table_find(&r->ids, idref, 0, manifest_id, &r->manifest, -1) : -1;
        if (i < 0 || !r->hrefs[i]) continue;
        char path[2048];
        fz_strlcpy(path, base_uri, sizeof path);
        fz_strlcat(path, "/", sizeof path);
        fz_strlcat(path, r->hrefs[i], sizeof path);
        c->spine[c->chapters] = fz_strdup(ctx, fz_cleanname(fz_urldecode(path)));
        const copy_member* m = find_member(c, c->spine[c->chapters]);
        int* first = m ? &r->first_chapter[m - c->members] : NULL;
        if (first && *first < 0) *first = c->chapters;
        c->first_of[c->chapters] = first ? *first : c->chapters;
        c->chapters++;
    }
    return c->chapters > 0;
}

void mu_copy_drop(fz_context* ctx, mu_copy* c) {
    if (!c || --c->refs > 0) return;
    for (int i = 0; i < c->count; i++) fz_free(ctx, c->members[i].name);
    for (int i = 0; i < c->chapters; i++) fz_free(ctx, c->spine[i]);
    fz_free(ctx, c->members);
    fz_free(ctx, c->names.slots);
    fz_free(ctx, c->spine);
    fz_free(ctx, c->first_of);
    fz_drop_stream(ctx, c->file);
    fz_free(ctx, c);
}

mu_copy* mu_copy_read(fz_context* ctx, fz_stream* stm, const mu_member* members, int count) {
    if (!members || count <= 0) return NULL;
    mu_copy* c = fz_malloc_struct(ctx, mu_copy);
    c->refs = 1;
    c->file = fz_keep_stream(ctx, stm);
    spine_read s;
    memset(&s, 0, sizeof s);
    int ok = 0;
    fz_var(ok);
    fz_try(ctx) {
        take_members(ctx, c, members, count);
        ok = read_spine(ctx, c, &s);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, s.buf);
        fz_drop_xml(ctx, s.package);
        fz_drop_xml(ctx, s.container);
        fz_free(ctx, s.ids.slots);
        fz_free(ctx, s.manifest.ids);
        fz_free(ctx, s.hrefs);
        fz_free(ctx, s.first_chapter);
    }
    fz_catch(ctx) { ok = 0; }
    if (!ok) {
        mu_copy_drop(ctx, c);
        return NULL;
    }
    return c;
}

int mu_copy_chapters(const mu_copy* c) { return c ? c->chapters : 0; }

int mu_copy_first_of_file(const mu_copy* c, int chapter) {
    return c && chapter >= 0 && chapter < c->chapters ? c->first_of[chapter] : chapter;
}

/* ---- a part: its archive, opened by MuPDF through the wrapped call ---- */

typedef struct part_archive {
    fz_archive super;
    mu_copy* copy;
    fz_buffer* container;
    fz_buffer* package;
} part_archive;

/* What a part's stream carries to the wrapped call: nothing to read, only
 * which part it is. */
typedef struct part_ticket {
    mu_copy* copy;
    fz_buffer* container;
    fz_buffer* package;
    int taken;
} part_ticket;

static int part_next(fz_context* ctx, fz_stream* stm, size_t max) {
    (void)ctx, (void)stm, (void)max;
    return EOF;
}

static void part_ticket_drop(fz_context* ctx, void* state) {
    part_ticket* t = state;
    fz_drop_buffer(ctx, t->container);
    fz_drop_buffer(ctx, t->package);
    mu_copy_drop(ctx, t->copy);
    fz_free(ctx, t);
}

/* The part's own file under name (cleaned, as MuPDF hands names over). */
static fz_buffer* own_file(part_archive* a, const char* name) {
    if (name[0] == '/') name++;
    if (a->container && names_equal(name, CONTAINER, 1)) return a->container;
    if (a->package && names_equal(name, PART_PACKAGE, 1)) return a->package;
    return NULL;
}

static fz_buffer* part_read_entry(fz_context* ctx, fz_archive* arch, const char* name) {
    part_archive* a = (part_archive*)arch;
    fz_buffer* own = own_file(a, name);
    if (own) {
        /* A copy of its own, with room for a closing zero, as a member's. */
        fz_buffer* out = fz_new_buffer(ctx, own->len + 1);
        memcpy(out->data, own->data, own->len);
        out->len = own->len;
        return out;
    }
    const copy_member* m = find_member(a->copy, name);
    if (!m) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot find named zip archive entry");
    return read_member(ctx, a->copy, m);
}

static fz_stream* part_open_entry(fz_context* ctx, fz_archive* arch, const char* name) {
    fz_buffer* buf = part_read_entry(ctx, arch, name);
    fz_stream* stm = NULL;
    fz_try(ctx) stm = fz_open_buffer(ctx, buf);
    fz_always(ctx) fz_drop_buffer(ctx, buf);
    fz_catch(ctx) fz_rethrow(ctx);
    return stm;
}

static int part_has_entry(fz_context* ctx, fz_archive* arch, const char* name) {
    (void)ctx;
    part_archive* a = (part_archive*)arch;
    return own_file(a, name) || find_member(a->copy, name);
}

static int part_count_entries(fz_context* ctx, fz_archive* arch) {
    (void)ctx;
    return ((part_archive*)arch)->copy->count;
}

static const char* part_list_entry(fz_context* ctx, fz_archive* arch, int i) {
    (void)ctx;
    mu_copy* c = ((part_archive*)arch)->copy;
    return i >= 0 && i < c->count ? c->members[i].name : NULL;
}

static void part_drop_archive(fz_context* ctx, fz_archive* arch) {
    part_archive* a = (part_archive*)arch;
    fz_drop_buffer(ctx, a->container);
    fz_drop_buffer(ctx, a->package);
    mu_copy_drop(ctx, a->copy);
}

fz_archive* __real_fz_open_zip_archive_with_stream(fz_context* ctx, fz_stream* file);
fz_archive* __wrap_fz_open_zip_archive_with_stream(fz_context* ctx, fz_stream* file);

/* The members offered for the next archive MuPDF opens over a stream on
 * this thread (mu_copy_offer). */
static _Thread_local struct {
    fz_stream* stm;
    mu_copy* copy;
    int taken;
} offered;

static fz_archive* members_archive(fz_context* ctx, fz_stream* file, mu_copy* copy, fz_buffer* container,
                                   fz_buffer* package) {
    part_archive* a = fz_new_derived_archive(ctx, file, part_archive);
    a->super.format = "zip";
    a->super.count_entries = part_count_entries;
    a->super.list_entry = part_list_entry;
    a->super.has_entry = part_has_entry;
    a->super.read_entry = part_read_entry;
    a->super.open_entry = part_open_entry;
    a->super.drop_archive = part_drop_archive;
    a->copy = copy;
    a->copy->refs++;
    a->container = fz_keep_buffer(ctx, container);
    a->package = fz_keep_buffer(ctx, package);
    return &a->super;
}

fz_archive* __wrap_fz_open_zip_archive_with_stream(fz_context* ctx, fz_stream* file) {
    mu_wrap_reached(MU_WRAP_ZIP_ARCHIVE);
    if (file && offered.copy && offered.stm == file) {
        fz_archive* a = members_archive(ctx, file, offered.copy, NULL, NULL);
        offered.taken = 1;
        return a;
    }
    if (!file || file->next != part_next) return __real_fz_open_zip_archive_with_stream(ctx, file);
    part_ticket* t = file->state;
    fz_archive* a = members_archive(ctx, file, t->copy, t->container, t->package);
    t->taken = 1;
    return a;
}

mu_copy* mu_copy_of_members(fz_context* ctx, fz_stream* stm, const mu_member* members, int count) {
    mu_copy* c = fz_malloc_struct(ctx, mu_copy);
    c->refs = 1;
    c->file = fz_keep_stream(ctx, stm);
    fz_try(ctx) take_members(ctx, c, members, count);
    fz_catch(ctx) {
        mu_copy_drop(ctx, c);
        fz_rethrow(ctx);
    }
    return c;
}

void mu_copy_offer(fz_stream* stm, mu_copy* copy) {
    offered.stm = stm;
    offered.copy = copy;
    offered.taken = 0;
}

int mu_copy_offer_taken(void) { return offered.taken; }

/* A chapter's file as an href of the part's package, whose folder is
 * META-INF: from the copy's root, every "%" written as MuPDF's reading
 * of the href decodes it, and XML's own characters as references. */
static void append_href(fz_context* ctx, fz_buffer* out, const char* path) {
    fz_append_string(ctx, out, "../");
    for (const unsigned char* p = (const unsigned char*)path; *p; p++) {
        if (*p == '%')
            fz_append_string(ctx, out, "%25");
        else if (*p == '&')
            fz_append_string(ctx, out, "&amp;");
        else if (*p == '<')
            fz_append_string(ctx, out, "&lt;");
        else if (*p == '>')
            fz_append_string(ctx, out, "&gt;");
        else if (*p == '"')
            fz_append_string(ctx, out, "&quot;");
        else if (*p < 0x20)
            fz_append_printf(ctx, out, "&#%d;", *p);
        else
            fz_append_byte(ctx, out, *p);
    }
}

typedef struct part_open {
    part_ticket* ticket;
    fz_stream* stm;
} part_open;

fz_document* mu_copy_open_part(fz_context* ctx, mu_copy* c, int first, int count) {
    if (first < 0 || count < 1 || first > c->chapters - count)
        fz_throw(ctx, FZ_ERROR_GENERIC, "the book has no chapters %d to %d", first, first + count - 1);
    part_ticket* t = fz_malloc_struct(ctx, part_ticket);
    fz_stream* stm = NULL;
    fz_document* doc = NULL;
    int taken = 0;
    fz_var(taken);
    fz_var(t);
    fz_var(stm);
    fz_var(doc);
    fz_try(ctx) {
        t->copy = c;
        c->refs++;
        t->container = fz_new_buffer(ctx, 256);
        fz_append_string(ctx, t->container,
                         "<?xml version=\"1.0\"?><container version=\"1.0\" "
                         "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
                         "full-path=\"" PART_PACKAGE "\" media-type=\"application/oebps-package+xml\"/>"
                         "</rootfiles></container>");
        t->package = fz_new_buffer(ctx, 128 + (size_t)count * 96);
        fz_append_string(ctx, t->package,
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
                         "version=\"2.0\"><manifest>");
        for (int k = 0; k < count; k++) {
            fz_append_printf(ctx, t->package, "<item id=\"c%d\" href=\"", k);
            append_href(ctx, t->package, c->spine[first + k]);
            fz_append_string(ctx, t->package, "\" media-type=\"application/xhtml+xml\"/>");
        }
        fz_append_string(ctx, t->package, "</manifest><spine>");
        for (int k = 0; k < count; k++) fz_append_printf(ctx, t->package, "<itemref idref=\"c%d\"/>", k);
        fz_append_string(ctx, t->package, "</spine></package>");
        /* The stream's from here (fz_new_stream drops it when it fails). */
        part_ticket* given = t;
        t = NULL;
        stm = fz_new_stream(ctx, given, part_next, part_ticket_drop);
        doc = fz_open_document_with_stream(ctx, "application/epub+zip", stm);
        taken = given->taken;
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stm);
        if (t) part_ticket_drop(ctx, t);
    }
    fz_catch(ctx) {
        fz_drop_document(ctx, doc);
        fz_rethrow(ctx);
    }
    if (!taken) {
        /* Linked without the wrap: MuPDF read the part's empty stream as a
         * ZIP of its own. */
        fz_drop_document(ctx, doc);
        fz_throw(ctx, FZ_ERROR_GENERIC, "MuPDF did not open the book's part over the shim's archive");
    }
    return doc;
}
