import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { formatKilometres, formatMonthDay, formatMonthDayYear } from '../../../lib/format';
import { notify } from '../../../notices/notify';
import { useDeleteServiceLog, useMaintenanceHistory, useUpdateServiceLog } from '../../../shell/queries';
import type { MaintenanceServiceLogEntry } from '../../../types';
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  EmptyState,
  Skeleton,
  Table,
  TableBody,
  TableCell,
  TableContainer,
  TableHead,
  TableHeader,
  TableRow,
} from '../../../ui';
import { entryLabel, fieldRefusal } from '../shared/tasks';
import { ServiceForm } from './ServiceForm';

const FIRST_SHOWN = 10;

export interface HistoryPanelProps {
  vehicleId: number;
  onLogAdditional: () => void;
}

/** The car's logged services, newest first, with their edit and delete. */
export function HistoryPanel({ vehicleId, onLogAdditional }: HistoryPanelProps) {
  const { t } = useTranslation();
  const language = useLanguage();
  const history = useMaintenanceHistory(vehicleId);
  const [all, setAll] = useState(false);
  const [editing, setEditing] = useState<MaintenanceServiceLogEntry | null>(null);
  const [deleting, setDeleting] = useState<MaintenanceServiceLogEntry | null>(null);
  const entries = history.data ?? [];
  const shown = all ? entries : entries.slice(0, FIRST_SHOWN);

  if (history.isPending) return <Skeleton rows={5} />;
  if (entries.length === 0) {
    return (
      <EmptyState
        title={t('maintenance.history.empty')}
        description={t('maintenance.history.emptyHelper')}
        action={
          <Button variant="outline" onClick={onLogAdditional}>
            + {t('maintenance.customService.add')}
          </Button>
        }
      />
    );
  }
  return (
    <>
      <TableContainer>
        <Table className="car-history">
          <caption className="ui-sr-only">{t('maintenance.history.title')}</caption>
          <TableHeader>
            <TableRow>
              <TableHead>{t('maintenance.history.columns.date')}</TableHead>
              <TableHead>{t('maintenance.history.columns.task')}</TableHead>
              <TableHead numeric>{t('maintenance.history.columns.odometer')}</TableHead>
              <TableHead>{t('maintenance.history.columns.notes')}</TableHead>
              <TableHead className="car-history__actions">{t('maintenance.history.columns.actions')}</TableHead>
            </TableRow>
          </TableHeader>
          <TableBody>
            {shown.map((entry) => {
              const service = entryLabel(t, entry);
              const date = formatMonthDayYear(entry.service_date, language);
              return (
                <TableRow key={entry.id}>
                  <TableCell>{formatMonthDay(entry.service_date, language)}</TableCell>
                  <TableCell>{service}</TableCell>
                  <TableCell numeric>{formatKilometres(entry.odometer_km, language)}</TableCell>
                  <TableCell dim className="car-history__notes" title={entry.notes ?? undefined}>
                    {entry.notes?.trim() ? entry.notes : '—'}
                  </TableCell>
                  <TableCell className="car-history__actions">
                    <Button
                      variant="ghost"
                      size="sm"
                      aria-label={t('maintenance.history.editEntryLabel', { service, date })}
                      onClick={() => setEditing(entry)}
                    >
                      {t('maintenance.history.editEntry')}
                    </Button>
                    <Button
                      variant="ghost"
                      size="sm"
                      aria-label={t('maintenance.history.deleteEntryLabel', { service, date })}
                      onClick={() => setDeleting(entry)}
                    >
                      {t('common.delete')}
                    </Button>
                  </TableCell>
                </TableRow>
              );
            })}
          </TableBody>
        </Table>
      </TableContainer>
      {!all && entries.length > FIRST_SHOWN && (
        <Button variant="link" size="sm" onClick={() => setAll(true)}>
          {t('maintenance.history.viewAll')}
        </Button>
      )}
      {editing && <EditServiceDialog entry={editing} onClose={() => setEditing(null)} />}
      {deleting && <DeleteServiceDialog entry={deleting} onClose={() => setDeleting(null)} />}
    </>
  );
}

function EditServiceDialog({ entry, onClose }: { entry: MaintenanceServiceLogEntry; onClose: () => void }) {
  const { t } = useTranslation();
  const update = useUpdateServiceLog();
  const custom = entry.task_id === null;
  const [refused, setRefused] = useState<Partial<Record<'name' | 'date' | 'odometer', string>>>({});
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="car-dialog">
        <DialogHeader>
          <DialogTitle>{t('maintenance.history.editEntry')}</DialogTitle>
          <DialogDescription>
            {custom ? t('maintenance.history.editCustomDescription') : t('maintenance.history.editDescription')}
          </DialogDescription>
        </DialogHeader>
        <ServiceForm
          initial={{
            name: entry.custom_service_name?.trim() ?? '',
            date: entry.service_date,
            odometer: String(entry.odometer_km),
            notes: entry.notes ?? '',
          }}
          withName={custom}
          fixedName={custom ? undefined : entryLabel(t, entry)}
          busy={update.isPending}
          refused={refused}
          onCancel={onClose}
          onSubmit={(values) =>
            update.mutate(
              {
                input: {
                  log_id: entry.id,
                  service_date: values.service_date,
                  odometer_km: values.odometer_km,
                  notes: values.notes,
                  custom_service_name: custom ? values.name : null,
                },
              },
              {
                onSuccess: onClose,
                onError: (raw) => {
                  const refusal = fieldRefusal(raw, ['custom_service_name', 'service_date', 'odometer_km']);
                  if (refusal) {
                    const key = refusal.field === 'custom_service_name' ? 'name' : refusal.field === 'service_date' ? 'date' : 'odometer';
                    setRefused({ [key]: refusal.message });
                  } else notify.error(t('maintenance.toast.serviceUpdateFailed'));
                },
              },
            )
          }
        />
      </DialogContent>
    </Dialog>
  );
}

function DeleteServiceDialog({ entry, onClose }: { entry: MaintenanceServiceLogEntry; onClose: () => void }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const remove = useDeleteServiceLog();
  const service = entryLabel(t, entry);
  const question = t('maintenance.history.deleteConfirm', { service, date: formatMonthDayYear(entry.service_date, language) });
  const note = entry.task_id === null ? t('maintenance.history.deleteCustomNote') : t('maintenance.history.deleteScheduleNote');
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent role="alertdialog" showCloseButton={false}>
        <DialogHeader>
          <DialogTitle>{t('maintenance.history.deleteEntry')}</DialogTitle>
          <DialogDescription>{`${question} ${note}`}</DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            {t('common.cancel')}
          </Button>
          <Button
            variant="destructive"
            disabled={remove.isPending}
            onClick={() =>
              remove.mutate(
                { log_id: entry.id },
                {
                  onSettled: onClose,
                  onError: () => notify.error(t('maintenance.toast.serviceDeleteFailed')),
                },
              )
            }
          >
            {t('common.delete')}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
