/*
 * Holds the dataset schema as a compile-time table of numbered SQL batches and hands it out as a
 * read-only span. run_migrations walks that span front to back, skips entries not above the
 * recorded version, runs each remaining batch and then inserts its schema_version row in the same
 * transaction. It never sorts and takes the last entry's number as the latest version, so position
 * and number must ascend together. Later batches rely on what earlier ones left behind: 12 copies
 * rows out of the table 11 created, and 24 references the table from 23.
 */
#include "db/migrations.hpp"

#include <array>

namespace tavio::db {
namespace {

constexpr std::array<Migration, 29> kMigrations{{
    {1, R"sql(
-- No schema of its own: it only marks the database as managed by the migration runner.
)sql"},

    {2, R"sql(
-- Budget groups and their categories. Plain INTEGER PRIMARY KEY (no AUTOINCREMENT): once every
-- row is gone, new rows start again at 1.
CREATE TABLE budget_groups (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    sort_order INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE budget_categories (
    id INTEGER PRIMARY KEY,
    group_id INTEGER NOT NULL REFERENCES budget_groups(id),
    name TEXT NOT NULL,
    target_cents INTEGER NOT NULL,
    sort_order INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX idx_budget_categories_group_id ON budget_categories(group_id);
)sql"},

    {3, R"sql(
-- Expenses.
CREATE TABLE expenses (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    merchant TEXT NOT NULL,
    amount_cents INTEGER NOT NULL CHECK(amount_cents > 0),
    budget_category_id INTEGER NOT NULL REFERENCES budget_categories(id),
    date TEXT NOT NULL,
    source TEXT NOT NULL DEFAULT 'manual',
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX idx_expenses_budget_category_id ON expenses(budget_category_id);
CREATE INDEX idx_expenses_date ON expenses(date);
)sql"},

    {4, R"sql(
-- Expenses re-created in their final form; the table is always empty at this point.
DROP INDEX IF EXISTS idx_expenses_budget_category_id;
DROP INDEX IF EXISTS idx_expenses_date;
DROP TABLE IF EXISTS expenses;

CREATE TABLE expenses (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    merchant TEXT NOT NULL,
    amount_cents INTEGER NOT NULL CHECK(amount_cents > 0),
    budget_category_id INTEGER NOT NULL REFERENCES budget_categories(id),
    date TEXT NOT NULL,
    source TEXT NOT NULL DEFAULT 'manual',
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX idx_expenses_budget_category_id ON expenses(budget_category_id);
CREATE INDEX idx_expenses_date ON expenses(date);
)sql"},

    {5, R"sql(
-- Accounts. Type and currency are validated by the application, not by the schema.
CREATE TABLE accounts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    institution TEXT NOT NULL,
    account_type TEXT NOT NULL,
    currency TEXT NOT NULL DEFAULT 'CAD',
    balance_cents INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
)sql"},

    {6, R"sql(
-- Audit log: entity_id names a row of the table entity_type implies (or 0), so no foreign key.
CREATE TABLE audit_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entity_type TEXT NOT NULL,
    entity_id INTEGER NOT NULL,
    action TEXT NOT NULL,
    old_value TEXT,
    new_value TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
)sql"},

    {7, R"sql(
-- Passive assets.
CREATE TABLE passive_assets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    asset_type TEXT NOT NULL,
    value_cents INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
)sql"},

    {8, R"sql(
-- Net-worth snapshots: one row per date is kept by the writer, not by the index.
CREATE TABLE net_worth_snapshots (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    total_cents INTEGER NOT NULL,
    snapshot_date TEXT NOT NULL,
    breakdown_json TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX idx_net_worth_snapshots_date ON net_worth_snapshots(snapshot_date);
)sql"},

    {9, R"sql(
-- Chat conversations and their messages.
CREATE TABLE chat_conversations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    title TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE chat_messages (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    conversation_id INTEGER NOT NULL REFERENCES chat_conversations(id),
    role TEXT NOT NULL CHECK(role IN ('user', 'assistant')),
    content TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX idx_chat_messages_conversation_id ON chat_messages(conversation_id);
)sql"},

    {10, R"sql(
-- Audit log indexes.
CREATE INDEX IF NOT EXISTS idx_audit_log_entity ON audit_log(entity_type, entity_id);
CREATE INDEX IF NOT EXISTS idx_audit_log_created_at ON audit_log(created_at);
)sql"},

    {11, R"sql(
-- Income sources and monthly income entries.
CREATE TABLE income_sources (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    income_type TEXT NOT NULL CHECK(income_type IN ('employment', 'freelance', 'investment', 'other')),
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE income_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    source_id INTEGER NOT NULL REFERENCES income_sources(id) ON DELETE CASCADE,
    amount_cents INTEGER NOT NULL CHECK(amount_cents > 0),
    month TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(source_id, month)
);

CREATE INDEX idx_income_entries_source_id ON income_entries(source_id);
CREATE INDEX idx_income_entries_month ON income_entries(month);
)sql"},

    {12, R"sql(
-- Income entries get a day date and lose the one-entry-per-month rule. Existing entries are
-- dated the first of their month.
CREATE TABLE income_entries_new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    source_id INTEGER NOT NULL REFERENCES income_sources(id) ON DELETE CASCADE,
    amount_cents INTEGER NOT NULL CHECK(amount_cents > 0),
    date TEXT NOT NULL,
    month TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

INSERT INTO income_entries_new (id, source_id, amount_cents, date, month, created_at, updated_at)
SELECT id, source_id, amount_cents, month || '-01', month, created_at, updated_at
FROM income_entries;

DROP TABLE income_entries;
ALTER TABLE income_entries_new RENAME TO income_entries;

CREATE INDEX idx_income_entries_source_id ON income_entries(source_id);
CREATE INDEX idx_income_entries_month ON income_entries(month);
CREATE INDEX idx_income_entries_date ON income_entries(date);
)sql"},

    {13, R"sql(
-- Chat message kinds; existing messages are plain chat.
ALTER TABLE chat_messages ADD COLUMN message_type TEXT NOT NULL DEFAULT 'chat'
    CHECK(message_type IN ('chat', 'tool_call', 'tool_result'));
)sql"},

    {14, R"sql(
-- Per-dataset settings: one text value per key.
CREATE TABLE IF NOT EXISTS config (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)sql"},

    {15, R"sql(
-- Merchant to category hints learned from the user's choices.
CREATE TABLE merchant_category_hints (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    merchant TEXT NOT NULL,
    budget_category_id INTEGER NOT NULL REFERENCES budget_categories(id),
    confidence_score REAL NOT NULL DEFAULT 1.0,
    usage_count INTEGER NOT NULL DEFAULT 1,
    last_updated TEXT NOT NULL DEFAULT (datetime('now')),
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(merchant, budget_category_id)
);

CREATE INDEX idx_merchant_hints_merchant ON merchant_category_hints(merchant);
)sql"},

    {16, R"sql(
-- Recurring expense templates.
CREATE TABLE recurring_expense_templates (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    merchant TEXT NOT NULL,
    amount_cents INTEGER NOT NULL CHECK(amount_cents > 0),
    budget_category_id INTEGER NOT NULL REFERENCES budget_categories(id),
    day_of_month INTEGER NOT NULL CHECK(day_of_month BETWEEN 1 AND 31),
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX idx_recurring_templates_active ON recurring_expense_templates(is_active);
)sql"},

    {17, R"sql(
-- Chat agents; existing conversations belong to the budget helper.
ALTER TABLE chat_conversations ADD COLUMN agent_id TEXT NOT NULL DEFAULT 'budget-helper';
CREATE INDEX IF NOT EXISTS idx_chat_conversations_agent_id ON chat_conversations(agent_id);
)sql"},

    {18, R"sql(
-- Vehicle maintenance: vehicles, their tasks and service logs.
CREATE TABLE vehicles (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nickname TEXT NOT NULL,
    make TEXT,
    model TEXT,
    year INTEGER CHECK(year IS NULL OR (year >= 1900 AND year <= 2100)),
    odometer_km INTEGER NOT NULL DEFAULT 0 CHECK(odometer_km >= 0),
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE maintenance_tasks (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    vehicle_id INTEGER NOT NULL REFERENCES vehicles(id) ON DELETE CASCADE,
    task_type_key TEXT NOT NULL,
    interval_km INTEGER NOT NULL DEFAULT 0 CHECK(interval_km >= 0),
    interval_months INTEGER NOT NULL DEFAULT 0 CHECK(interval_months >= 0),
    last_service_date TEXT,
    last_service_odometer_km INTEGER CHECK(last_service_odometer_km IS NULL OR last_service_odometer_km >= 0),
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(vehicle_id, task_type_key)
);

CREATE TABLE maintenance_service_logs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    vehicle_id INTEGER NOT NULL REFERENCES vehicles(id) ON DELETE CASCADE,
    task_id INTEGER NOT NULL REFERENCES maintenance_tasks(id) ON DELETE CASCADE,
    service_date TEXT NOT NULL,
    odometer_km INTEGER NOT NULL CHECK(odometer_km >= 0),
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX idx_maintenance_tasks_vehicle ON maintenance_tasks(vehicle_id);
CREATE INDEX idx_service_logs_vehicle ON maintenance_service_logs(vehicle_id);
CREATE INDEX idx_service_logs_task ON maintenance_service_logs(task_id);
)sql"},

    {19, R"sql(
-- Service logs without a managed task: a log belongs to a task, or has a non-blank custom name.
CREATE TABLE maintenance_service_logs_new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    vehicle_id INTEGER NOT NULL REFERENCES vehicles(id) ON DELETE CASCADE,
    task_id INTEGER REFERENCES maintenance_tasks(id) ON DELETE CASCADE,
    custom_service_name TEXT,
    service_date TEXT NOT NULL,
    odometer_km INTEGER NOT NULL CHECK(odometer_km >= 0),
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    CHECK (
        (task_id IS NOT NULL AND custom_service_name IS NULL)
        OR (task_id IS NULL AND custom_service_name IS NOT NULL AND length(trim(custom_service_name)) > 0)
    )
);

INSERT INTO maintenance_service_logs_new (id, vehicle_id, task_id, service_date, odometer_km, notes, created_at)
SELECT id, vehicle_id, task_id, service_date, odometer_km, notes, created_at
FROM maintenance_service_logs;

DROP TABLE maintenance_service_logs;
ALTER TABLE maintenance_service_logs_new RENAME TO maintenance_service_logs;

CREATE INDEX idx_service_logs_vehicle ON maintenance_service_logs(vehicle_id);
CREATE INDEX idx_service_logs_task ON maintenance_service_logs(task_id);
)sql"},

    {20, R"sql(
-- Custom maintenance task names.
ALTER TABLE maintenance_tasks ADD COLUMN custom_task_name TEXT;
)sql"},

    {21, R"sql(
-- Accounts on expenses and income entries.
ALTER TABLE expenses ADD COLUMN account_id INTEGER REFERENCES accounts(id) ON DELETE SET NULL;
ALTER TABLE income_entries ADD COLUMN account_id INTEGER REFERENCES accounts(id) ON DELETE SET NULL;

CREATE INDEX idx_expenses_account_id ON expenses(account_id);
CREATE INDEX idx_income_entries_account_id ON income_entries(account_id);
)sql"},

    {22, R"sql(
-- Soft delete of budget categories.
ALTER TABLE budget_categories ADD COLUMN deleted_at TEXT NULL;
CREATE INDEX idx_budget_categories_deleted_at ON budget_categories(deleted_at);
)sql"},

    {23, R"sql(
-- Recurring income templates.
CREATE TABLE recurring_income_templates (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    source_id INTEGER NOT NULL REFERENCES income_sources(id) ON DELETE CASCADE,
    amount_cents INTEGER NOT NULL CHECK(amount_cents > 0),
    day_of_month INTEGER NOT NULL CHECK(day_of_month BETWEEN 1 AND 31),
    account_id INTEGER REFERENCES accounts(id) ON DELETE SET NULL,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX idx_recurring_income_templates_active ON recurring_income_templates(is_active);
CREATE INDEX idx_recurring_income_templates_source_id ON recurring_income_templates(source_id);
)sql"},

    {24, R"sql(
-- A lasting link from an entry to the recurring template that created it, so the catch-up
-- recognises an applied occurrence even after the template's amount or day changed.
ALTER TABLE income_entries ADD COLUMN recurring_income_template_id INTEGER
    REFERENCES recurring_income_templates(id) ON DELETE SET NULL;
CREATE INDEX idx_income_entries_recurring_template
    ON income_entries(recurring_income_template_id, month);
)sql"},

    {25, R"sql(
-- Savings projects and their contributions. Lower priority numbers come first.
CREATE TABLE projects (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    target_cents INTEGER NOT NULL,
    target_date TEXT,
    priority INTEGER NOT NULL DEFAULT 0,
    icon TEXT,
    color TEXT,
    archived_at TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE project_contributions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE RESTRICT,
    amount_cents INTEGER NOT NULL,
    source TEXT NOT NULL CHECK (source IN ('manual', 'suggested')),
    date TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX idx_project_contributions_project_id ON project_contributions(project_id);
CREATE INDEX idx_project_contributions_account_id ON project_contributions(account_id);
)sql"},

    {26, R"sql(
-- Project images, at most one per project. Each rule is a named constraint so that SQLite's
-- failure message names the rule that failed.
CREATE TABLE project_images (
    project_id INTEGER PRIMARY KEY REFERENCES projects(id) ON DELETE CASCADE,
    image_bytes BLOB NOT NULL,
    mime_type TEXT NOT NULL,
    original_filename TEXT NOT NULL,
    byte_size INTEGER NOT NULL,
    uploaded_at TEXT NOT NULL DEFAULT (datetime('now')),
    CONSTRAINT project_images_byte_size_positive CHECK (byte_size > 0),
    CONSTRAINT project_images_byte_size_ceiling CHECK (byte_size <= 4194304),
    CONSTRAINT project_images_byte_size_matches_payload CHECK (byte_size = length(image_bytes)),
    CONSTRAINT project_images_mime_allowed CHECK (mime_type IN ('image/png', 'image/jpeg'))
);
)sql"},

    {27, R"sql(
-- Thumbnails. An added column cannot carry a named table constraint: the application enforces
-- their type and size.
ALTER TABLE project_images ADD COLUMN thumbnail_bytes BLOB;
ALTER TABLE project_images ADD COLUMN thumbnail_mime TEXT;
)sql"},

    {28, R"sql(
-- Soft delete of budget groups.
ALTER TABLE budget_groups ADD COLUMN deleted_at TEXT NULL;
CREATE INDEX idx_budget_groups_deleted_at ON budget_groups(deleted_at);
)sql"},

    {29, R"sql(
-- The month views find one month's expenses by the very expressions they compare, with the
-- category and amount beside them, so a month is summed from the index alone; date ranges read
-- their amounts the same way.
CREATE INDEX idx_expenses_year_month
    ON expenses(strftime('%Y', date), strftime('%m', date), budget_category_id, amount_cents);
CREATE INDEX idx_expenses_date_amount ON expenses(date, amount_cents);
)sql"},
}};

// Ties the list to the constant in the header at compile time: both are 29 now, so a new entry
// needs the array size and kLatestSchemaVersion raised with it. If the size grows to 30 without a
// thirtieth entry, the last element is value-initialised with version 0 and the build stops here;
// too many entries for the size do not compile either. Only the last entry is compared, so the
// ascending order of the earlier ones rests on whoever edits the list.
static_assert(kMigrations.back().version == kLatestSchemaVersion);

}  // namespace

// The array converts to a span without copying. It has static storage and its sql views point at
// string literals, so the result stays valid for the whole run of the program. This is the default
// list of run_migrations, which is how open_configured applies everything: a database at version
// 27 skips entries 1 to 27, then takes 28 and 29 in a transaction each. A caller can pass a
// leading part instead, so the first 11 entries on an empty database stop at schema version 11.
std::span<const Migration> migrations() { return kMigrations; }

}  // namespace tavio::db
