/*
 * Holds the fixed word lists and tables from which demo students, their families and their records
 * can be put together. Each function builds one constant list on its first call and then hands out
 * a reference to that same list, so the functions share no state and can be called in any order.
 * Nothing here is random: choosing entries, joining name parts and filling in "%1" are left to the
 * caller. Where a caller picks by index from a seeded generator, the order and length of a list
 * are part of the result, so adding, removing or moving an entry changes the data a given seed
 * yields.
 */
#include "setup/DemoNames.h"

namespace qm::setup::demo {

// Ties each department to its own classes, share of women and certificates, so that values taken
// from one row fit together: 15 percent women goes with the mechanical classes, 75 with the
// language classes. The two-digit codes are distinct and must stay so if student numbers are to
// tell the departments apart.
const QList<Department>& departments()
{
    // The rows are filled by position in the order of the Department fields: name, code, classes,
    // femalePercent, certificates. Reordering the struct means reordering every row. The last row
    // has neither classes nor certificates, so a caller must test for an empty list before picking
    // from either; a random index below a size of 0 does not exist.
    static const QList<Department> list = {
        {QStringLiteral("计算机系"),
         QStringLiteral("01"),
         {QStringLiteral("计算机2301班"), QStringLiteral("计算机2302班"), QStringLiteral("软件2301班")},
         35,
         {QStringLiteral("全国计算机等级考试三级（网络技术）"), QStringLiteral("软件设计师（中级）")}},
        {QStringLiteral("电子系"),
         QStringLiteral("02"),
         {QStringLiteral("电子2301班"), QStringLiteral("通信2301班")},
         30,
         {QStringLiteral("低压电工作业操作证"), QStringLiteral("电子设备装接工（中级）")}},
        {QStringLiteral("机械系"),
         QStringLiteral("03"),
         {QStringLiteral("机械2301班"), QStringLiteral("机械2302班"), QStringLiteral("数控2301班"),
          QStringLiteral("模具2301班")},
         15,
         {QStringLiteral("CAD 绘图员（中级）"), QStringLiteral("数控车工（中级）")}},
        {QStringLiteral("外语系"),
         QStringLiteral("04"),
         {QStringLiteral("英语2301班"), QStringLiteral("日语2301班")},
         75,
         {QStringLiteral("英语专业四级"), QStringLiteral("日语能力测试 N2")}},
        {QStringLiteral("经济管理系"),
         QStringLiteral("05"),
         {QStringLiteral("会计2301班"), QStringLiteral("市场营销2301班"), QStringLiteral("物流2301班")},
         60,
         {QStringLiteral("初级会计专业技术资格"), QStringLiteral("物流管理职业技能等级证书（初级）")}},
        {QStringLiteral("继续教育部"), QStringLiteral("06"), {}, 50, {}},
    };
    // The list is a function-local static, so the reference stays valid until the program's static
    // objects are destroyed, and its first construction is thread-safe under C++11 and later.
    // Callers can keep pointers to rows because the list is const and never grows.
    return list;
}

// Province, city, district and codes have to be taken from one row to agree. For example, 420106
// belongs to 武昌区 in 武汉市, with postcode 430060 and dialling prefix 027; mixing rows would give an
// identity card number that contradicts the address.
const QList<Place>& places()
{
    // The codes are strings because leading zeros count: postcode 050011 and prefix 027 would lose
    // a digit as integers. Area codes must have exactly six digits, since 6 + 8 for the birth date
    // + 3 for the sequence + 1 check character makes the 18 of an identity card number. Prefixes
    // vary between three and four digits, as in 027 and 0717.
    static const QList<Place> list = {
        {QStringLiteral("湖北省"), QStringLiteral("武汉市"), QStringLiteral("武昌区"), QStringLiteral("420106"),
         QStringLiteral("430060"), QStringLiteral("027")},
        {QStringLiteral("湖北省"), QStringLiteral("宜昌市"), QStringLiteral("西陵区"), QStringLiteral("420502"),
         QStringLiteral("443000"), QStringLiteral("0717")},
        {QStringLiteral("湖北省"), QStringLiteral("襄阳市"), QStringLiteral("樊城区"), QStringLiteral("420606"),
         QStringLiteral("441000"), QStringLiteral("0710")},
        {QStringLiteral("河南省"), QStringLiteral("郑州市"), QStringLiteral("中原区"), QStringLiteral("410102"),
         QStringLiteral("450007"), QStringLiteral("0371")},
        {QStringLiteral("湖南省"), QStringLiteral("长沙市"), QStringLiteral("芙蓉区"), QStringLiteral("430102"),
         QStringLiteral("410011"), QStringLiteral("0731")},
        {QStringLiteral("江西省"), QStringLiteral("南昌市"), QStringLiteral("东湖区"), QStringLiteral("360102"),
         QStringLiteral("330006"), QStringLiteral("0791")},
        {QStringLiteral("安徽省"), QStringLiteral("合肥市"), QStringLiteral("瑶海区"), QStringLiteral("340102"),
         QStringLiteral("230011"), QStringLiteral("0551")},
        {QStringLiteral("江苏省"), QStringLiteral("南京市"), QStringLiteral("玄武区"), QStringLiteral("320102"),
         QStringLiteral("210018"), QStringLiteral("025")},
        {QStringLiteral("浙江省"), QStringLiteral("杭州市"), QStringLiteral("上城区"), QStringLiteral("330102"),
         QStringLiteral("310002"), QStringLiteral("0571")},
        {QStringLiteral("四川省"), QStringLiteral("成都市"), QStringLiteral("锦江区"), QStringLiteral("510104"),
         QStringLiteral("610021"), QStringLiteral("028")},
        {QStringLiteral("山东省"), QStringLiteral("济南市"), QStringLiteral("历下区"), QStringLiteral("370102"),
         QStringLiteral("250011"), QStringLiteral("0531")},
        {QStringLiteral("广东省"), QStringLiteral("广州市"), QStringLiteral("荔湾区"), QStringLiteral("440103"),
         QStringLiteral("510170"), QStringLiteral("020")},
        {QStringLiteral("河北省"), QStringLiteral("石家庄市"), QStringLiteral("长安区"), QStringLiteral("130102"),
         QStringLiteral("050011"), QStringLiteral("0311")},
        {QStringLiteral("陕西省"), QStringLiteral("西安市"), QStringLiteral("新城区"), QStringLiteral("610102"),
         QStringLiteral("710004"), QStringLiteral("029")},
        {QStringLiteral("福建省"), QStringLiteral("福州市"), QStringLiteral("鼓楼区"), QStringLiteral("350102"),
         QStringLiteral("350001"), QStringLiteral("0591")},
        {QStringLiteral("广西壮族自治区"), QStringLiteral("南宁市"), QStringLiteral("青秀区"), QStringLiteral("450103"),
         QStringLiteral("530022"), QStringLiteral("0771")},
        {QString(), QStringLiteral("北京市"), QStringLiteral("海淀区"), QStringLiteral("110108"),
         QStringLiteral("100080"), QStringLiteral("010")},
        {QString(), QStringLiteral("重庆市"), QStringLiteral("渝中区"), QStringLiteral("500103"),
         QStringLiteral("400010"), QStringLiteral("023")},
    };
    // The last two rows have a null province. Joining province and city still works for them, as a
    // null QString adds nothing: the result is just 北京市 or 重庆市.
    return list;
}

// This list shares no entry with otherSurnames(), so a surname's frequency depends on a single
// list. With an even pick inside each, one of these 20 comes up with chance 1/20 once this list is
// chosen, against 1/76 for an entry of the other.
const QStringList& commonSurnames()
{
    static const QStringList list = {
        QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("张"), QStringLiteral("刘"), QStringLiteral("陈"),
        QStringLiteral("杨"), QStringLiteral("黄"), QStringLiteral("赵"), QStringLiteral("吴"), QStringLiteral("周"),
        QStringLiteral("徐"), QStringLiteral("孙"), QStringLiteral("马"), QStringLiteral("朱"), QStringLiteral("胡"),
        QStringLiteral("郭"), QStringLiteral("何"), QStringLiteral("高"), QStringLiteral("林"), QStringLiteral("罗"),
    };
    return list;
}

// The weighting between the two surname lists is not stored here; it comes from how often a caller
// turns to each of them.
const QStringList& otherSurnames()
{
    // The last three entries, such as 欧阳, are two characters long. Code that splits a full name
    // must therefore not take the first character alone as the surname.
    static const QStringList list = {
        QStringLiteral("郑"), QStringLiteral("梁"),   QStringLiteral("谢"),   QStringLiteral("宋"),
        QStringLiteral("唐"), QStringLiteral("许"),   QStringLiteral("韩"),   QStringLiteral("冯"),
        QStringLiteral("邓"), QStringLiteral("曹"),   QStringLiteral("彭"),   QStringLiteral("曾"),
        QStringLiteral("肖"), QStringLiteral("田"),   QStringLiteral("董"),   QStringLiteral("袁"),
        QStringLiteral("潘"), QStringLiteral("于"),   QStringLiteral("蒋"),   QStringLiteral("蔡"),
        QStringLiteral("余"), QStringLiteral("杜"),   QStringLiteral("叶"),   QStringLiteral("程"),
        QStringLiteral("苏"), QStringLiteral("魏"),   QStringLiteral("吕"),   QStringLiteral("丁"),
        QStringLiteral("任"), QStringLiteral("沈"),   QStringLiteral("姚"),   QStringLiteral("卢"),
        QStringLiteral("姜"), QStringLiteral("崔"),   QStringLiteral("钟"),   QStringLiteral("谭"),
        QStringLiteral("陆"), QStringLiteral("汪"),   QStringLiteral("范"),   QStringLiteral("金"),
        QStringLiteral("石"), QStringLiteral("廖"),   QStringLiteral("贾"),   QStringLiteral("夏"),
        QStringLiteral("韦"), QStringLiteral("付"),   QStringLiteral("方"),   QStringLiteral("白"),
        QStringLiteral("邹"), QStringLiteral("孟"),   QStringLiteral("熊"),   QStringLiteral("秦"),
        QStringLiteral("邱"), QStringLiteral("江"),   QStringLiteral("尹"),   QStringLiteral("薛"),
        QStringLiteral("闫"), QStringLiteral("段"),   QStringLiteral("雷"),   QStringLiteral("侯"),
        QStringLiteral("龙"), QStringLiteral("史"),   QStringLiteral("陶"),   QStringLiteral("黎"),
        QStringLiteral("贺"), QStringLiteral("顾"),   QStringLiteral("毛"),   QStringLiteral("郝"),
        QStringLiteral("龚"), QStringLiteral("邵"),   QStringLiteral("万"),   QStringLiteral("钱"),
        QStringLiteral("严"), QStringLiteral("欧阳"), QStringLiteral("司马"), QStringLiteral("诸葛"),
    };
    return list;
}

// Each entry is a single character, so a given name is made by joining one or two of them: 志 and 强
// give 志强. Two independent draws can hit the same entry and give a doubled name such as 洋洋; the
// list does nothing to prevent that.
const QStringList& maleGivenChars()
{
    static const QStringList list = {
        QStringLiteral("伟"), QStringLiteral("强"), QStringLiteral("磊"), QStringLiteral("军"), QStringLiteral("洋"),
        QStringLiteral("勇"), QStringLiteral("杰"), QStringLiteral("涛"), QStringLiteral("明"), QStringLiteral("超"),
        QStringLiteral("浩"), QStringLiteral("宇"), QStringLiteral("轩"), QStringLiteral("博"), QStringLiteral("文"),
        QStringLiteral("俊"), QStringLiteral("鹏"), QStringLiteral("飞"), QStringLiteral("晨"), QStringLiteral("子"),
        QStringLiteral("嘉"), QStringLiteral("天"), QStringLiteral("志"), QStringLiteral("建"), QStringLiteral("国"),
        QStringLiteral("海"), QStringLiteral("翔"), QStringLiteral("凯"), QStringLiteral("然"), QStringLiteral("哲"),
        QStringLiteral("睿"), QStringLiteral("泽"), QStringLiteral("阳"), QStringLiteral("峰"), QStringLiteral("亮"),
        QStringLiteral("辉"), QStringLiteral("成"), QStringLiteral("斌"), QStringLiteral("宏"), QStringLiteral("毅"),
    };
    return list;
}

// No character here also occurs in maleGivenChars(), so the choice of list keeps the name in step
// with the student's sex, which also decides the parity of the identity card sequence.
const QStringList& femaleGivenChars()
{
    static const QStringList list = {
        QStringLiteral("芳"), QStringLiteral("娜"), QStringLiteral("敏"), QStringLiteral("静"), QStringLiteral("丽"),
        QStringLiteral("婷"), QStringLiteral("雪"), QStringLiteral("琳"), QStringLiteral("欣"), QStringLiteral("怡"),
        QStringLiteral("佳"), QStringLiteral("悦"), QStringLiteral("萱"), QStringLiteral("梓"), QStringLiteral("涵"),
        QStringLiteral("雨"), QStringLiteral("思"), QStringLiteral("晓"), QStringLiteral("慧"), QStringLiteral("颖"),
        QStringLiteral("倩"), QStringLiteral("璐"), QStringLiteral("婧"), QStringLiteral("瑶"), QStringLiteral("妍"),
        QStringLiteral("琪"), QStringLiteral("玲"), QStringLiteral("燕"), QStringLiteral("霞"), QStringLiteral("楠"),
        QStringLiteral("诗"), QStringLiteral("梦"), QStringLiteral("洁"), QStringLiteral("蕾"), QStringLiteral("薇"),
        QStringLiteral("月"), QStringLiteral("彤"), QStringLiteral("宁"), QStringLiteral("可"), QStringLiteral("心"),
    };
    return list;
}

// 汉族 is left out on purpose of the list's meaning: a caller has to supply it for the majority and
// come here only for the rest. The entries already end in 族, so nothing needs to be appended.
const QStringList& minorities()
{
    static const QStringList list = {
        QStringLiteral("回族"), QStringLiteral("满族"),   QStringLiteral("壮族"),     QStringLiteral("土家族"),
        QStringLiteral("苗族"), QStringLiteral("蒙古族"), QStringLiteral("侗族"),     QStringLiteral("彝族"),
        QStringLiteral("瑶族"), QStringLiteral("白族"),   QStringLiteral("维吾尔族"),
    };
    return list;
}

// These are bare street names without a house number or city. None is tied to a place, so any of
// them can follow any district from places().
const QStringList& streets()
{
    static const QStringList list = {
        QStringLiteral("中山路"),   QStringLiteral("解放大道"), QStringLiteral("人民路"), QStringLiteral("建设路"),
        QStringLiteral("和平街"),   QStringLiteral("长江路"),   QStringLiteral("文化路"), QStringLiteral("新华路"),
        QStringLiteral("友谊大道"), QStringLiteral("胜利街"),   QStringLiteral("民主路"), QStringLiteral("光明路"),
    };
    return list;
}

// Each prefix has three digits, and a mainland mobile number has eleven, so eight more digits must
// follow, padded with leading zeros where needed: 138 and 42 become 13800000042.
const QStringList& mobilePrefixes()
{
    static const QStringList list = {
        QStringLiteral("130"), QStringLiteral("131"), QStringLiteral("132"), QStringLiteral("133"),
        QStringLiteral("135"), QStringLiteral("136"), QStringLiteral("137"), QStringLiteral("138"),
        QStringLiteral("139"), QStringLiteral("150"), QStringLiteral("151"), QStringLiteral("152"),
        QStringLiteral("155"), QStringLiteral("157"), QStringLiteral("158"), QStringLiteral("159"),
        QStringLiteral("166"), QStringLiteral("177"), QStringLiteral("180"), QStringLiteral("181"),
        QStringLiteral("182"), QStringLiteral("185"), QStringLiteral("186"), QStringLiteral("187"),
        QStringLiteral("188"), QStringLiteral("189"), QStringLiteral("199"),
    };
    return list;
}

// The first three entries are occupations without a "%1", while the others all contain one.
// QString::arg() returns a text without a marker unchanged but prints a warning, so test for the
// marker before filling it in.
const QStringList& parentWorkplaces()
{
    // The cities in places() end in 市, and the templates read correctly with that ending kept: 武汉市
    // turns "%1第一中学" into 武汉市第一中学.
    static const QStringList list = {
        QStringLiteral("个体经营"),           QStringLiteral("务农"),           QStringLiteral("自由职业"),
        QStringLiteral("%1第一中学"),         QStringLiteral("%1人民医院"),     QStringLiteral("%1实验小学"),
        QStringLiteral("%1公交集团"),         QStringLiteral("国网%1供电公司"), QStringLiteral("中国建设银行%1分行"),
        QStringLiteral("%1市场监督管理局"),   QStringLiteral("%1机械厂"),       QStringLiteral("中国石化%1分公司"),
        QStringLiteral("%1建筑工程有限公司"), QStringLiteral("%1邮政分公司"),
    };
    return list;
}

// These texts are complete and take no argument. Some state facts, such as a transfer from another
// department or financial hardship, that nothing here checks against the rest of a student's
// record.
const QStringList& studentMemos()
{
    static const QStringList list = {
        QStringLiteral("走读生"),
        QStringLiteral("军训优秀学员"),
        QStringLiteral("家庭经济困难，已申请国家助学金"),
        QStringLiteral("校学生会干事"),
        QStringLiteral("校篮球队队员"),
        QStringLiteral("校合唱团成员"),
        QStringLiteral("青年志愿者协会会员"),
        QStringLiteral("2023年9月由外系转入"),
    };
    return list;
}

// Each row pairs a title with the detail that explains it, so both must come from the same row.
// Drawing several prizes for one student needs distinct indexes, or the same award appears twice.
const QList<Award>& prizes()
{
    // The percent signs in "前5%" and "前15%" are plain text: no digit follows them, so they are not
    // argument markers and these details need no arg() call. School years are written into the
    // wording, so the dates stored beside them have to fit.
    static const QList<Award> list = {
        {QStringLiteral("国家励志奖学金"),
         QStringLiteral("2023—2024学年品学兼优、家庭经济困难，获国家励志奖学金5000元")},
        {QStringLiteral("校级一等奖学金"), QStringLiteral("2023—2024学年第一学期综合测评名列班级前5%")},
        {QStringLiteral("校级二等奖学金"), QStringLiteral("2023—2024学年第一学期综合测评名列班级前15%")},
        {QStringLiteral("三好学生"), QStringLiteral("被评为2023—2024学年校级三好学生")},
        {QStringLiteral("优秀学生干部"), QStringLiteral("担任班干部工作认真负责，被评为校级优秀学生干部")},
        {QStringLiteral("优秀共青团员"), QStringLiteral("被校团委评为2024年度优秀共青团员")},
        {QStringLiteral("全国大学生数学建模竞赛省级二等奖"), QStringLiteral("与同学组队参赛，获省级二等奖")},
        {QStringLiteral("“挑战杯”课外学术科技作品竞赛校级三等奖"), QStringLiteral("作品获校级三等奖")},
        {QStringLiteral("校田径运动会4×100米接力第一名"), QStringLiteral("代表本系参加第三十届校田径运动会")},
        {QStringLiteral("社会实践先进个人"), QStringLiteral("参加2024年暑期“三下乡”社会实践活动，表现突出")},
        {QStringLiteral("文明寝室"), QStringLiteral("所在寝室被评为2023—2024学年校级文明寝室")},
    };
    return list;
}

// The reason is not a unique key: 警告 appears twice with different details. Tell rows apart by
// index or by the detail.
const QList<Award>& punishments()
{
    // Only the first detail holds a "%1"; with 12 it reads 本学期累计旷课12学时. The other three must be
    // used as they stand, since arg() would find no marker in them and warn.
    static const QList<Award> list = {
        {QStringLiteral("警告"), QStringLiteral("本学期累计旷课%1学时，给予警告处分")},
        {QStringLiteral("严重警告"), QStringLiteral("期末考试携带与考试内容有关的资料，给予严重警告处分")},
        {QStringLiteral("通报批评"), QStringLiteral("在学生公寓内使用违章电器，给予通报批评")},
        {QStringLiteral("警告"), QStringLiteral("多次夜不归宿，经教育仍未改正，给予警告处分")},
    };
    return list;
}

} // namespace qm::setup::demo
