-- Template of the detail database: one empty copy per analysis (ProjectDetail.kld).
-- Every business value is text exactly as the inquiry file writes it. The widths the
-- loaders were designed for are noted per column; SQLite does not enforce them.
-- Column order matters: several inserts name no columns.

-- 工程量清单总价汇总表
CREATE TABLE t_qdhz (
    行次 TEXT,          -- 20
    专业工程编号 TEXT,  -- 20
    专业工程类别 TEXT,  -- 20
    专业工程名称 TEXT,  -- 120
    计算公式 TEXT,      -- 120
    金额 TEXT           -- 30
);

-- 分部分项工程项目清单计价合计表
CREATE TABLE t_fbfxhj (
    行次 TEXT,          -- 20
    专业工程编号 TEXT,  -- 20
    专业工程类别 TEXT,  -- 20
    专业工程名称 TEXT,  -- 120
    金额 TEXT           -- 30
);

-- 措施项目清单计价合计表
CREATE TABLE t_cshj (
    行次 TEXT,          -- 20
    专业工程编号 TEXT,  -- 20
    专业工程类别 TEXT,  -- 20
    专业工程名称 TEXT,  -- 120
    金额 TEXT           -- 30
);

-- 计价工料机价格表
CREATE TABLE t_glj (
    序号 TEXT,          -- 20, sort key read as an integer
    专业 TEXT,          -- 40
    类别 TEXT,          -- 8
    编号 TEXT,          -- 8
    名称规格 TEXT,      -- 120
    单位 TEXT,          -- 12
    基期单价 TEXT,      -- 20
    报价 TEXT           -- 20
);

-- One row per 专业工程; xxx is its 0-based index in the analysis, as decimal text.
CREATE TABLE t_xx1 (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    专业工程编号 TEXT,                        -- 255
    专业工程类别名称 TEXT,                    -- 30
    专业工程类别简称 TEXT,                    -- 20
    专业工程名称 TEXT,                        -- 200
    分部分项工程项目清单计价表记录数 TEXT,    -- 10
    分部分项工程项目清单计价表工程量合计 TEXT, -- 30
    管理费调整系数 TEXT,                      -- 20
    公式项目管理费率 TEXT,                    -- 20
    规费费率 TEXT,                            -- 20
    规费基价调整系数 TEXT,                    -- 20
    利润率 TEXT,                              -- 20
    材料采管费率 TEXT,                        -- 20
    安全文明施工措施费 TEXT,                  -- 20
    规费 TEXT,                                -- 20
    税金 TEXT,                                -- 20
    xxx TEXT                                  -- 5
);

-- 分部分项工程项目清单计价表 of each 专业工程; absent cells are NULL.
CREATE TABLE t_xx2 (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    序号 TEXT,          -- 10
    项目编码 TEXT,      -- 24
    标 TEXT,            -- 10
    项目名称 TEXT,      -- 120
    计量单位 TEXT,      -- 20
    工程量 TEXT,        -- 30
    单价 TEXT,          -- 30
    合价 TEXT,          -- 30
    xxx TEXT            -- 5
);

-- 措施项目清单计价表 of each 专业工程; absent cells are NULL.
CREATE TABLE t_xx3 (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    序号 TEXT,          -- 10
    项目编码 TEXT,      -- 24
    标 TEXT,            -- 10
    项目名称 TEXT,      -- 120
    计量单位 TEXT,      -- 20
    合价 TEXT,          -- 30
    xxx TEXT            -- 5
);

-- 表名称 of each specialty table that has one; 所属表 is 分项 or 措施.
CREATE TABLE t_xxname (
    表名称 TEXT,        -- 100
    xxx TEXT,           -- 5
    所属表 TEXT         -- 10
);

-- Report tables, emptied by their writer before each fill.
CREATE TABLE rp1 (
    xx1 TEXT,           -- 255, value
    xx1name TEXT        -- 30, item name
);
CREATE TABLE rp2 (
    xx2 TEXT,           -- 255, value
    xx2name TEXT        -- 30, item name
);
CREATE TABLE rp3 (
    xx3 TEXT            -- 255, table-name line
);
CREATE TABLE rp4 (
    xx4 TEXT            -- 255, table-name line
);
CREATE TABLE rp5 (
    xx5 TEXT,           -- 255, page heading
    xxoutline TEXT      -- 255, outline entry
);
CREATE TABLE rp6 (
    xx6 TEXT            -- 255, table-name line
);

-- Report layouts, read by position: ID, then the layout.
CREATE TABLE xxreport (
    ID INTEGER,
    rpt BLOB
);
