import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAiAvailability, useProjectAdvice } from '../../../shell/queries';
import type { Project, ProjectPace } from '../../../types';
import { Button } from '../../../ui';
import {
  WrittenAnswer,
  WrittenAnswerFailed,
  WrittenAnswerNotConfigured,
  WrittenAnswerPending,
} from '../../../frame/WrittenAnswer';

/** Calendar months from `today` to a "YYYY-MM-DD" date: 0 in its month, negative once it has passed. */
export function monthsUntil(targetDate: string | null, today: Date): number | null {
  if (!targetDate) return null;
  const match = /^(\d{4})-(\d{2})-\d{2}$/.exec(targetDate);
  if (!match) return null;
  return (Number(match[1]) - today.getFullYear()) * 12 + (Number(match[2]) - 1 - today.getMonth());
}

/** Whether a project's pace calls for advice: behind, with a required rate and money still to save. */
export function adviceApplies(pace: ProjectPace | undefined, remainingCents: number): pace is ProjectPace {
  return (
    pace !== undefined &&
    (pace.status === 'caution' || pace.status === 'over') &&
    pace.required_monthly_cents != null &&
    remainingCents > 0
  );
}

/**
 * What would get a project back on track, written by the AI when the user asks.
 * Nothing is asked by itself; an answer stays while the project is shown.
 */
export function ProjectAdvice({
  project,
  pace,
  remainingCents,
}: {
  project: Project;
  pace: ProjectPace;
  remainingCents: number;
}) {
  const { t } = useTranslation();
  const availability = useAiAvailability();
  const [asked, setAsked] = useState(false);
  const advice = useProjectAdvice(project.id, {
    projectName: project.name,
    remainingCents,
    requiredMonthlyCents: pace.required_monthly_cents ?? 0,
    actualMonthlyCents: pace.actual_monthly_cents,
    monthsToTarget: monthsUntil(project.target_date, new Date()),
  });
  const ask = () => {
    setAsked(true);
    if (availability === 'available' && pace.required_monthly_cents != null) void advice.refetch();
  };

  let state = null;
  if (asked && availability === 'unavailable') {
    state = <WrittenAnswerNotConfigured text={t('projects.adviceNotConfigured')} />;
  } else if (advice.isFetching) {
    state = <WrittenAnswerPending text={t('projects.adviceSkeleton')} />;
  } else if (advice.isError) {
    state = (
      <WrittenAnswerFailed
        error={advice.error}
        fallbackKey="projects.adviceError"
        retryKey="projects.adviceRetry"
        onRetry={ask}
      />
    );
  } else if (advice.data) {
    const { headline, body, tone, project_name } = advice.data;
    state = <WrittenAnswer headline={headline} body={body} tone={tone} badge={project_name} headingLevel={3} />;
  }

  return (
    <div className="projects__advice">
      <div>
        <Button size="sm" variant="outline" disabled={advice.isFetching || availability === 'resolving'} onClick={ask}>
          {t('projects.paceAdviceAction')}
        </Button>
      </div>
      {state}
    </div>
  );
}
