/* The lower bound of the student export: the same workbook written straight with
 * libxlsxwriter in constant-memory mode from rows made in memory (export_floor ROWS
 * OUT). The cells are those of the export of the benchmarks' generated college: the
 * 18 fields' names in row 1 ("黑体", bold, centred both ways), each student below
 * in StuNo order, the birth date a date shown yyyy-mm-dd, the other values text, an
 * empty value a blank cell, every cell inside a thin border. Prints "<ms> <KiB>":
 * the time from the workbook's start to its file closed, and how far the resident
 * set rose above what it was at the start (VmHWM after a reset of the peak).
 */
#include <xlsxwriter.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long status_kib(const char* field)
{
    FILE* f = fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    size_t n = strlen(field);
    if (!f)
        return -1;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, field, n) == 0) {
            kib = strtol(line + n, NULL, 10);
            break;
        }
    fclose(f);
    return kib;
}

static long reset_peak(void)
{
    FILE* f = fopen("/proc/self/clear_refs", "w");
    if (f) {
        fputs("5", f);
        fclose(f);
    }
    return status_kib("VmRSS:");
}

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static const char* const header[18] = {"学号",     "姓名",     "性别",     "出生日期", "民族",     "政治面貌",
                                       "籍贯",     "宿舍号",   "宿舍电话", "移动电话", "身份证号", "家庭地址",
                                       "邮政编码", "家庭电话", "担任职务", "备注",     "所在院系", "所在班级"};

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: export_floor ROWS OUT\n");
        return 2;
    }
    const long rows = strtol(argv[1], NULL, 10);
    const long before = reset_peak();
    const double start = now_ms();

    lxw_workbook_options options = {.constant_memory = LXW_TRUE, .use_zip64 = LXW_TRUE};
    lxw_workbook* book = workbook_new_opt(argv[2], &options);
    if (!book)
        return 1;
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    lxw_format* head = workbook_add_format(book);
    format_set_font_name(head, "黑体");
    format_set_bold(head);
    format_set_align(head, LXW_ALIGN_CENTER);
    format_set_align(head, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(head, LXW_BORDER_THIN);
    lxw_format* plain = workbook_add_format(book);
    format_set_border(plain, LXW_BORDER_THIN);
    lxw_format* date = workbook_add_format(book);
    format_set_border(date, LXW_BORDER_THIN);
    format_set_num_format(date, "yyyy-mm-dd");

    for (lxw_col_t c = 0; c < 18; ++c)
        worksheet_write_string(sheet, 0, c, header[c], head);

    char stuNo[32];
    char name[32];
    char department[32];
    char className[32];
    lxw_datetime birth = {2005, 3, 14, 0, 0, 0.0};
    for (long i = 0; i < rows; ++i) {
        const lxw_row_t r = (lxw_row_t)(i + 1);
        snprintf(stuNo, sizeof stuNo, "20230%06ld", i);
        snprintf(name, sizeof name, "学生%ld", i);
        snprintf(department, sizeof department, "第%ld系", i % 4 + 1);
        snprintf(className, sizeof className, "计算机23%ld%ld班", i % 4 + 1, i % 5 + 1);
        worksheet_write_string(sheet, r, 0, stuNo, plain);
        worksheet_write_string(sheet, r, 1, name, plain);
        worksheet_write_string(sheet, r, 2, "男", plain);
        worksheet_write_datetime(sheet, r, 3, &birth, date);
        worksheet_write_string(sheet, r, 4, "汉族", plain);
        worksheet_write_string(sheet, r, 5, "共青团员", plain);
        worksheet_write_string(sheet, r, 6, "江苏南京", plain);
        worksheet_write_string(sheet, r, 7, "7-302", plain);
        worksheet_write_string(sheet, r, 8, "025-8888", plain);
        worksheet_write_string(sheet, r, 9, "13800000000", plain);
        worksheet_write_string(sheet, r, 10, "320102200503140011", plain);
        worksheet_write_string(sheet, r, 11, "江苏省南京市鼓楼区中山路 100 号", plain);
        worksheet_write_string(sheet, r, 12, "210000", plain);
        worksheet_write_string(sheet, r, 13, "025-6666", plain);
        worksheet_write_blank(sheet, r, 14, plain);
        worksheet_write_blank(sheet, r, 15, plain);
        worksheet_write_string(sheet, r, 16, department, plain);
        worksheet_write_string(sheet, r, 17, className, plain);
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        return 1;
    printf("%.1f %ld\n", now_ms() - start, status_kib("VmHWM:") - before);
    return 0;
}
